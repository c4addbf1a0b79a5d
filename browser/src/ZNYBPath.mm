// Parsing and printing browser paths.

#import <KelBrowser/ZNYBPath.h>

#import <Foundation/Foundation.h>

#include <KelCore/ZNLog.h>

namespace {
void setEntry(NSMutableArray *list, NSString *value, unsigned index) {
    if (!value)
        return;
    NSUInteger count = [list count];
    if (index < count)
        [list replaceObjectAtIndex:index withObject:value];
    else if (index == count)
        [list addObject:value];
}

NSString *entry(NSArray *list, unsigned index) {
    return index < [list count] ? [list objectAtIndex:index] : nil;
}

// A scanner over the characters of the text; it never reads past the end.
class PathScanner {
  public:
    explicit PathScanner(NSString *text) : text_(text), length_([text length]) {}
    bool atEnd() const { return pos_ >= length_; }
    unichar peek() const { return atEnd() ? 0 : [text_ characterAtIndex:pos_]; }
    void skip() { pos_++; }
    // The characters up to one of the stop characters or the end.
    NSString *readUpTo(const char *stops) {
        NSUInteger start = pos_;
        while (!atEnd() && !strchr(stops, (int)peek()))
            pos_++;
        return [text_ substringWithRange:NSMakeRange(start, pos_ - start)];
    }

  private:
    NSString *text_;
    NSUInteger length_;
    NSUInteger pos_ = 0;
};

bool containsSlash(NSString *text) { return [text rangeOfString:@"/"].location != NSNotFound; }
} // namespace

@implementation ZNYBPath

+ (instancetype)pathWithString:(NSString *)text {
    return [[[self alloc] initWithString:text] autorelease];
}

- (instancetype)init {
    if ((self = [super init])) {
        NSZone *zone = [self zone];
        _cellTitleList = [[NSMutableArray allocWithZone:zone] init];
        _categoryTitleList = [[NSMutableArray allocWithZone:zone] init];
        _filterList = [[NSMutableArray allocWithZone:zone] init];
    }
    return self;
}

- (BOOL)_parse:(NSString *)text {
    PathScanner scan(text);
    if (scan.peek() == '/')
        scan.skip();
    for (;;) {
        if (scan.atEnd())
            return YES;
        NSString *category = scan.readUpTo(":~");
        if (![category length]) {
            ZNAssert(0);
            return NO;
        }
        if (containsSlash(category))
            return NO;
        [_categoryTitleList addObject:category];
        if (scan.atEnd()) {
            [_filterList addObject:@""];
            return YES;
        }
        if (scan.peek() == '~') {
            scan.skip();
            NSString *filter = scan.readUpTo(":");
            if (![filter length]) {
                [_filterList addObject:@""];
                if (scan.atEnd())
                    return YES;
                ZNAssert(0); // "~:" : the rest is ignored
                return YES;
            }
            if (containsSlash(filter))
                return NO;
            [_filterList addObject:filter];
            if (scan.atEnd())
                return YES;
        } else {
            [_filterList addObject:@""];
        }
        if (scan.peek() != ':') {
            ZNAssert(0);
            return NO;
        }
        scan.skip();
        NSString *cell = scan.readUpTo("/");
        if (![cell length]) {
            if (scan.atEnd())
                return YES;
            ZNAssert(0); // an empty cell title before "/"
            return NO;
        }
        [_cellTitleList addObject:cell];
        if (scan.peek() == '/')
            scan.skip();
    }
}

- (instancetype)initWithString:(NSString *)text {
    if (!(self = [self init]))
        return nil;
    if (![text isKindOfClass:[NSString class]] || ![self _parse:text]) {
        [self release];
        return nil;
    }
    return self;
}

- (NSString *)description {
    NSMutableString *text = [NSMutableString stringWithCapacity:100];
    unsigned count = [self categoryCount];
    for (unsigned i = 0; i < count; i++) {
        NSString *category = entry(_categoryTitleList, i);
        if (![category length]) {
            ZNAssert(0);
            break;
        }
        if (i)
            [text appendString:@"/"];
        [text appendString:category];
        NSString *filter = entry(_filterList, i);
        if ([filter length])
            [text appendFormat:@"~%@", filter];
        NSString *cell = entry(_cellTitleList, i);
        if ([cell length])
            [text appendFormat:@":%@", cell];
        else if (i + 1 < count)
            ZNAssert(0); // only the last step may lack a cell
    }
    return text;
}

- (unsigned)categoryCount {
    return (unsigned)[_categoryTitleList count];
}
- (unsigned)cellCount {
    return (unsigned)[_cellTitleList count];
}

- (NSString *)selectedCategoryNameAtIndex:(unsigned)index {
    return entry(_categoryTitleList, index);
}
- (NSString *)filterAtIndex:(unsigned)index {
    return entry(_filterList, index);
}
- (NSString *)selectedCellNameAtIndex:(unsigned)index {
    return entry(_cellTitleList, index);
}

- (void)setSelectedCategoryName:(NSString *)name atIndex:(unsigned)index {
    setEntry(_categoryTitleList, name, index);
}
- (void)setFilter:(NSString *)filter atIndex:(unsigned)index {
    setEntry(_filterList, filter, index);
}
- (void)setSelectedCellName:(NSString *)name atIndex:(unsigned)index {
    setEntry(_cellTitleList, name, index);
}

- (void)dealloc {
    [_cellTitleList release];
    [_categoryTitleList release];
    [_filterList release];
    [super dealloc];
}

@end
