// Bundles and files in the browser: the loaded bundles, file cells and the
// directory listings, the bundle-membership test, the "File" inspector.
#pragma once

#import <KelBrowser/KelBrowser.h>

@interface ZNYBCCBundles : ZNYBCCategory
@end

// One file-system entry; a symbolic link is a leaf unless it leads to a
// directory that is not already on its own path.
@interface ZNYBCFile : ZNYBCell {
    NSString *_path;
    unsigned int _flags; // bit 0: directory; bit 1: symbolic link; bit 2: link entered
}
- (void)setFilePath:(NSString *)path;
- (NSString *)filePath;
- (BOOL)isDirectory;
- (BOOL)isLink;
// Whether the cell lists entries: a directory, or a link to one that does not loop.
- (BOOL)isEnterable;
- (void)_readFlags;
@end

@interface ZNYBCCFile : ZNYBCCategory
- (void)populateArray:(NSMutableArray *)rows
    withSubcellsForCell:(ZNYBCell *)parent
                forPath:(NSString *)path;
@end
@interface ZNYBCCBundleFileContent : ZNYBCCFile
@end

@interface ZNYBFileInspector : ZNYBInspector {
    NSTextField *_pathField, *_typeField, *_modDateField, *_sizeField, *_ownerField,
        *_permissionsField;
}
- (void)openFile:(id)sender;
- (NSTextField *)fieldNamed:(NSString *)name;
@end

@interface NSBundle (ZNPrivate)
- (BOOL)bundleHasClass:(Class)cls;
@end
@interface NSObject (ZNYBBundle)
- (NSBundle *)ybBundle;
@end

// Whether a link at linkPath leads to targetPath (resolved) that is the
// directory holding the link or one of the directories above it on the
// link's own path: entering it would loop.
ZN_EXPORT BOOL ZNYB_LinkLoops(NSString *linkPath, NSString *resolvedTarget);
// Why "Open" refuses the path (nil when it may be opened): not a regular
// file or directory, an execute bit, an application bundle.
ZN_EXPORT NSString *ZNYB_RefusalToOpen(NSString *path);
