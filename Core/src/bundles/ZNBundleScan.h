/*
 * The per-bundle cache of the library-path machinery (ZNInterpLibraryPaths.h),
 * kept in the bundle's extra variables.
 */
#ifndef KELCORE_ZNBUNDLESCAN_H
#define KELCORE_ZNBUNDLESCAN_H

#import <Foundation/NSObject.h>

@class NSArray, NSBundle, NSString;

/*
 * The per-bundle cache of library directories by language: the directory,
 * ZNNilObject for a bundle known to have none, or nil when not asked yet.
 * Stored as an extra variable of the bundle under the language name.
 */
id ZNBundleCache_Get(NSBundle *bundle, NSString *language);
void ZNBundleCache_Set(NSBundle *bundle, NSString *language, id value);

#endif
