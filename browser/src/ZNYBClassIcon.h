// The icon of a class in the browser: an image named like the class, else
// its nearest superclass's, cached on each class once found.
#pragma once

#import <AppKit/AppKit.h>

// nil when neither the class nor any superclass has an image (the root's
// image is "NSObject").  A metaclass gives the icon of its class.
NSImage *ZNYB_ClassImage(Class cls);
