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
#endif

ZN_END_DECLS

#ifdef __OBJC__
/* The framework object; its class initialiser starts the framework. */
@interface ZNKelAppKit : NSObject
+ (id)sharedKelAppKit;
/* KelAppKit_Run with the name as nib and class name. */
+ (void)runApplication:(NSString *)name;
/* The system's menu (empty until the framework menu is built). */
- (NSMenu *)vantorMenu;
- (void)populateScriptMenu;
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
- (void)evalStringReportError:(NSString *)code;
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

#endif
