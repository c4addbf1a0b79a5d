/*
 * The AppKit integration: start-up, the application class and its
 * additions, the preference store.  The core loads this framework by name
 * (+[ZNInterp loadAppKit]) and never links it.
 */
#ifndef KELAPPKIT_KELAPPKIT_H
#define KELAPPKIT_KELAPPKIT_H

#include <KelCore/ZNDefs.h>

#ifdef __OBJC__
#import <AppKit/AppKit.h>
#import <KelCore/ZNObject.h>
#import <KelCore/ZNInterp.h>
#endif

ZN_BEGIN_DECLS

/* One-time start-up; later and nested calls return at once. */
ZN_EXPORT void KelAppKit_Init(void);
/* KelAppKit_Init, then NSApplicationMain. */
ZN_EXPORT int ZNVantorApplicationMain(int argc, const char **argv);
ZN_EXPORT const char *KelAppKit_VersionName(void); /* "5.1r2" */
ZN_EXPORT const char *KelAppKit_BuildDate(void);   /* "Sep 10 1998" */
ZN_EXPORT extern const double KelAppKitVersionNumber;
ZN_EXPORT extern const char KelAppKitVersionString[];

/*
 * An alert panel with the default button only.  With the environment
 * variable KEL_TEST_ALERTS=log it writes "ALERT: <title>: <message>" to
 * stderr instead and answers the default button.
 */
ZN_EXPORT void KelAppKit_Alert(const char *title, const char *message);

#ifdef __OBJC__
/*
 * Brings up the application: creates it with its nib when there is none
 * ("<OS>_<nib>", else "<nib>"; nil names give ZNApplication), then runs it
 * unless it runs already.  Raises NSGenericException on failure.
 */
ZN_EXPORT void KelAppKit_Run(NSString *nibName, NSString *className);

/* The saved implementation of -[NSApplication sendEvent:], still callable. */
ZN_EXPORT extern IMP ZNEx_NSApplication_i__sendEvent_;
/* The saved -[NSApplication setMainMenu:], installed with the system's menu. */
ZN_EXPORT extern IMP ZNEx_NSApplication_i__setMainMenu_;
#endif

ZN_END_DECLS

#ifdef __OBJC__
/* The framework object; its class initialiser starts the framework. */
@interface ZNKelAppKit : NSObject {
    unsigned int _flags; /* bit 0: observes bundle loading for the Scripts menu */
    id _vantorMenu;      /* the item holding the system's menu, then that menu */
    id _scriptMenu;      /* the item holding the Scripts menu, then that menu */
}
/* The one instance; +allocWithZone: refuses any other. */
+ (id)sharedKelAppKit;
/* KelAppKit_Run with the name as nib and class name. */
+ (void)runApplication:(NSString *)name;
/*
 * The system's menu, made once from the resource "VantorMenu" (.gorm or
 * .xib) when there is one, else in code; setMainMenu: is ignored meanwhile.
 */
- (NSMenu *)vantorMenu;
- (NSMenu *)scriptMenu;
/*
 * Fills Scripts with the script files (extensions of the known languages)
 * of the "Scripts" library folders and of loaded bundles, sorted within a
 * folder; bundles loaded later append theirs.
 */
- (void)populateScriptMenu;
/* Runs the item's file in the default interpreter of its language. */
- (void)executeScriptFile:(id)sender;
- (id)_addScriptItem:(NSString *)title file:(NSString *)path;
- (void)_addScriptsInDirectory:(NSString *)directory;
- (void)_bundleDidLoadNotification:(NSNotification *)notification;
@end

/* An application that brings the system in when it finishes launching. */
@interface ZNApplication : NSApplication
@end

/* Installs the sendEvent: replacement, once. */
@interface NSApplication (ZNSendEvent)
+ (void)znloaded;
@end

@interface NSApplication (ZNVantorStuff)
+ (void)initVantorStuff;
- (void)initVantorStuff;
- (void)addVantorMenu;
- (void)newWInteractor:(id)sender;
- (void)newEditWInteractor:(id)sender;
- (void)showVantorInfoPanel:(id)sender;
- (void)showVantorPreferencesPanel:(id)sender;
- (void)showVantorSuggestionPanel:(id)sender;
- (void)showVantorHelpPanel:(id)sender;
- (void)runVantorBrowser:(id)sender;
- (void)updateVantorScripts:(id)sender;
@end

// The nib a script names for its application: a name with "." or "/" is a
// file (owned by the application), else "<OS>_<name>", then "<name>": the
// program's own (main bundle) first, else from the bundle of the
// application's class (the framework holds "ZNApplication").
@interface NSApplication (ZNNibLoading)
- (BOOL)loadScriptNibNamed:(NSString *)nib;
@end

/*
 * Sent by a script host before it runs the application for a script: the
 * process's command-line arguments are the script's, and none of them is
 * opened as a document when the application launches.
 */
@interface NSApplication (ZNScriptArguments)
- (void)ignoreDocumentArguments;
@end

@interface NSMenu (ZNKelSysMenuAdditions)
- (void)addItemWithPath:(NSString *)path
                 target:(id)target
                 action:(SEL)action
          keyEquivalent:(NSString *)key;
@end

/*
 * Evaluates code; an error is not raised on but logged as
 * "[name] reason\n  while executing: code" and shown in an alert.
 */
@interface ZNInterp (ProtectedEvaluate)
/* With an extra text, the log line and the alert carry it on a line of its own. */
- (void)evalString:(NSString *)code reportError:(NSString *)extra;
- (void)evalStringReportError:(NSString *)code;
/* "No file <path>" when there is none; errors logged and shown the same way. */
- (void)evalFileReportError:(NSString *)path;
@end

@interface ZNInterp (ApplicationIcon)
/* The "tiff" resource named after the class, as the application's icon. */
+ (void)setApplicationIcon;
@end

/* The graphical preferences, in the user-defaults domain "Vantor". */
@interface ZNPreferences : ZNObject
+ (ZNPreferences *)sharedPreferences;
- (id)objectForKey:(NSString *)key;
- (void)setObject:(id)value forKey:(NSString *)key;
- (id)_defaultsForObject:(id)value;
- (id)_objectForDefaults:(id)stored;
@end
#endif

#ifdef __OBJC__
/* Menu actions; the class forms act on the language's default interpreter. */
@interface ZNInterp (Actions)
- (void)newWInteractor:(id)sender;
+ (void)newWInteractor:(id)sender;
- (void)newEditWInteractor:(id)sender;
- (void)openEditWInteractor:(id)sender;
- (void)sourceFile:(id)sender;
+ (void)newEditWInteractor:(id)sender;
+ (void)openEditWInteractor:(id)sender;
+ (void)sourceFile:(id)sender;
@end

/* A language's application support (its submenu, bundles, "init_appkit"). */
@interface ZNInterp (AppKitAdditions)
- (void)addLanguageSubmenu;
- (void)initApplication;
+ (void)initApplication;
+ (void)_appKitIsRunningNow;
/* Sent to ZNInterp, the language comes from the path's extension. */
+ (BOOL)openFileForEditing:(NSString *)path;
@end

@interface ZNInterp (Preferences)
/* Read from the preference store once; later outside changes are not seen. */
+ (NSString *)favoriteLanguageName;
+ (void)setFavoriteLanguageName:(NSString *)name;
@end

/*
 * Mail through sendmail -t -oi (the program from KEL_SENDMAIL, else the
 * system's), the message on its standard input.  A recipient or subject
 * with a line break or NUL, or a recipient starting with '-', is refused
 * before anything runs; NO also when the program is missing or fails.
 */
@interface NSMailDelivery : NSObject
+ (BOOL)deliverMessage:(NSString *)body subject:(NSString *)subject to:(NSString *)to;
@end

@interface ZNKelAppKit (Services)
/* NO (after the alert "Could not deliver email to ...!") when delivery failed. */
+ (BOOL)sendEmailTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body;
/* A platform service on a text, through a pasteboard of its own. */
+ (BOOL)invokeService:(NSString *)service with:(NSString *)text;
/*
 * xdg-open (KEL_URL_OPENER overrides it) with the URL as its one argument:
 * http, https, file and mailto URLs and absolute paths only.
 */
+ (BOOL)openURL:(NSString *)url;
@end
#endif

#ifdef __OBJC__
@class ZNExecutor;

ZN_BEGIN_DECLS
/* The pasteboard type of a dragged object: "host connection identifier". */
ZN_EXPORT extern NSString *const ZNObjectPboardType;

/*
 * The object a drop text names: nil for "nil", the registered object of
 * this process (isLocal), else what the receptionist of the named process
 * hands the client (a proxy).  Text of the wrong form, a connection name a
 * receptionist would not publish, or another host while the default
 * ZNObjectWellRemoteHosts is off, gives the "Drag-drop Error" alert and nil
 * with no connection tried; remote requests time out after
 * ZNObjectWellTimeout seconds (5).
 */
ZN_EXPORT id ZNObjectWell_GetDroppedObject(id client, const char *text, BOOL isLocal);
ZN_END_DECLS

/* A borderless button that carries a live object by drag and drop. */
@interface ZNObjectWell : NSButton {
    ZNExecutor *_setupCode;
    id _auxObject;
    BOOL _dragSource;
    BOOL _dragDestination;
    id _dragObj;
    id _dropObj;
    BOOL _isLocal;
}
+ (NSString *)connectionName;
- (void)_awake;
- (id)dragObject;
/* Also runs the setup code (arguments: the well, "setDragObject", the well). */
- (void)setDragObject:(id)object;
- (id)droppedObject;
- (void)setDroppedObject:(id)object;
- (BOOL)dragSource;
- (void)setDragSource:(BOOL)flag;
- (BOOL)dragDestination;
- (void)setDragDestination:(BOOL)flag;
- (BOOL)isLocal;
- (id)auxObject;
- (void)setAuxObject:(id)object;
- (NSString *)setupCode;
- (void)setSetupCode:(NSString *)code;
- (const char *)setupHook;
- (void)setSetupHook:(const char *)code;
- (NSString *)languageName;
- (void)setLanguageName:(NSString *)name;
- (id)interp;
- (void)setInterp:(id)interp;
- (id)getInterp;
- (NSString *)_errorTitleString;
- (NSImage *)_dragImageAt:(NSPoint)where origin:(NSPoint *)origin;
- (BOOL)writeDragDataForEvent:(NSEvent *)event pboard:(NSPasteboard *)pboard;
- (void)performDrop:(id)sender;
- (id)imageForViewer;
- (Class)associationClass;
@end
#endif

#endif
