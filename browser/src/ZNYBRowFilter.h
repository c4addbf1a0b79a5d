// The filter of a column: a glob "*text*" or a case-sensitive regular
// expression over the rows' titles.  While the browser fills a column it
// lends the filter to the categories asked for that column's rows, so that
// a category can test a row's title before it makes the row's cell; a
// category that leaves rows out that way counts them in its label and
// tells the filter, and the browser rewrites the label as for the rows it
// drops itself.
#pragma once

#import <Foundation/Foundation.h>

@class ZNYBCell;
@class ZNKelBrowser;
@class ZNYBCCategory;

#include <string>
#include <utility>
#include <vector>

struct re_pattern_buffer;

class ZNYBRowFilter {
  public:
    // Raises ZNRegexException for an expression that does not compile.
    ZNYBRowFilter(NSString *text, bool regex);
    ~ZNYBRowFilter();
    ZNYBRowFilter(const ZNYBRowFilter &) = delete;
    ZNYBRowFilter &operator=(const ZNYBRowFilter &) = delete;

    bool active() const { return active_; }
    bool keeps(NSString *title) const;
    bool keepsText(const char *utf8, size_t length) const;

    // Rows a category left out under the count label it made.
    void noteSkipped(ZNYBCell *label, int count);
    int skippedUnder(ZNYBCell *label) const;

    // The filter lent for the rows array being filled, else null.
    static ZNYBRowFilter *forRows(NSMutableArray *rows);

    // Lends the filter for the rows of one column while the scope lasts.
    class Lent {
      public:
        Lent(ZNYBRowFilter *filter, NSMutableArray *rows);
        ~Lent();
        Lent(const Lent &) = delete;
        Lent &operator=(const Lent &) = delete;

      private:
        ZNYBRowFilter *savedFilter_;
        NSMutableArray *savedRows_;
    };

  private:
    struct re_pattern_buffer *regex_ = nullptr;
    std::string glob_;
    bool active_ = false;
    std::vector<std::pair<ZNYBCell *, int>> skipped_;
};

// Whether a category of the class listing, filling rows for the browser,
// may leave rows out by their titles: not when a subclass of it fills rows
// its own way or the browser's class makes cells of its own (either may
// change a row's title or make a row the filter keeps anyway).  Each object
// must also make the plain cell (ZNYB_ObjectMakesPlainCell).
bool ZNYB_CategoryMayPrefilter(ZNYBCCategory *category, Class listing, ZNKelBrowser *browser);
