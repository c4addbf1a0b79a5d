// Which names the application's named images can answer, known without
// the platform's search.
#pragma once

#import <AppKit/AppKit.h>

// NO only when +[NSImage imageNamed:] surely answers nil for the name: no
// image is registered under it and no file of that name lies where the
// search looks (the main bundle, the theme, each library's Images folder,
// the platform's table of other names).  A name missing from all of them
// costs that search one try per image type, some 250 with the ImageMagick
// representation: about 60 million instructions, once for every class whose
// icon the browser looks up.  The folders are listed once (again after the
// theme changes), as the platform caches the folders of bundles.
BOOL ZNYB_ImageMayBeNamed(NSString *name);
