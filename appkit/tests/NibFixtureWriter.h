// Writes the fixture nibs of the tests and benchmarks: ".gorm" packages
// made through the typed archiver, as the interface editor writes them, with
// stand-ins that write what the editor writes for proxies and implementations.
#pragma once

#import <KelAppKit/KelAppKit.h>
#import <GNUstepGUI/GSGormLoading.h>
#import <KelAppKit/ZNNibObjects.h>

#include <string>

// Writes what the interface editor writes for an interpreter proxy.
@interface KelProxyWriter : NSObject {
  @public
    NSString *language;
    NSString *interpName;
    NSString *code;
    unsigned int flags;
    BOOL older;
}
@end
@implementation KelProxyWriter
- (Class)classForArchiver {
    return [ZNInterpNibProxy class];
}
- (void)encodeWithCoder:(NSCoder *)coder {
    // A typed archive carries no keys, so order and types are the format: nil, language, flags, or
    // with older set nil, language, interpName, code, flags. A line moved or dropped shifts
    // whatever the reader takes after it.
    [coder encodeObject:nil];
    [coder encodeObject:language];
    if (older) {
        [coder encodeObject:interpName];
        [coder encodeObject:code];
    }
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&flags];
}
@end

// Writes what the interface editor writes for a script implementation.
@interface KelImplementationWriter : NSObject {
  @public
    NSString *language;
    NSString *parentName;
    unsigned int flags;
    id interp;
    id parent;
}
@end
@implementation KelImplementationWriter
- (Class)classForArchiver {
    return [ZNNibImplementation class];
}
- (void)encodeWithCoder:(NSCoder *)coder {
    [coder encodeObject:language];
    [coder encodeObject:parentName];
    [coder encodeObject:nil];
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&flags];
    [coder encodeObject:interp];
    [coder encodeObject:parent];
}
@end

inline NSString *ns(const std::string &s) { return [NSString stringWithUTF8String:s.c_str()]; }

// A nib package being made: named objects, connections, code files beside it.
class NibWriter {
  public:
    NibWriter(const std::string &dir, const std::string &name)
        : path_(dir + "/" + name + ".gorm"), container_([[GSNibContainer alloc] init]) {
        // An earlier package of this name goes first, or its code files would stay beside the new
        // ones. When there is none the removal fails, and the NULL error lets that pass.
        [[NSFileManager defaultManager] removeItemAtPath:ns(path_) error:NULL];
        [[NSFileManager defaultManager] createDirectoryAtPath:ns(path_)
                                  withIntermediateDirectories:YES
                                                   attributes:nil
                                                        error:NULL];
    }
    ~NibWriter() { [container_ release]; }
    // A copy would release the same container a second time.
    NibWriter(const NibWriter &) = delete;
    NibWriter &operator=(const NibWriter &) = delete;

    id add(NSString *name, id object) {
        [[container_ nameTable] setObject:object forKey:name];
        return object;
    }
    void top(id object) { [[container_ topLevelObjects] addObject:object]; }
    // Source and destination are names, the keys of the table add() fills, not the objects
    // themselves.
    void connect(id connector, NSString *source, NSString *destination, NSString *label) {
        [connector setSource:source];
        [connector setDestination:destination];
        [connector setLabel:label];
        [[container_ connections] addObject:connector];
    }
    void file(const std::string &name, const std::string &text) {
        [[NSData dataWithBytes:text.data() length:text.size()] writeToFile:ns(path_ + "/" + name)
                                                                atomically:NO];
    }
    // Archives the container as it stands, so objects and connections added later need another
    // call.
    const std::string &write() {
        [NSArchiver archiveRootObject:container_ toFile:ns(path_ + "/objects.gorm")];
        return path_;
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    GSNibContainer *container_;
};

// The ivars are assigned without a retain, so the caller keeps the string alive until write() has
// encoded it. interpName and code stay nil and older stays NO unless set on the result.
inline KelProxyWriter *proxy(NSString *language, unsigned int flags) {
    KelProxyWriter *w = [[[KelProxyWriter alloc] init] autorelease];
    w->language = language;
    w->flags = flags;
    return w;
}

// As in proxy(), nothing is retained: parentName, parent and interp must outlive the call to
// write().
inline KelImplementationWriter *implementation(NSString *parentName, id parent, id interp = nil) {
    KelImplementationWriter *w = [[[KelImplementationWriter alloc] init] autorelease];
    w->language = @"Tcl";
    w->parentName = parentName;
    w->flags = ZNNibImplementationInFile;
    w->parent = parent;
    w->interp = interp;
    return w;
}
