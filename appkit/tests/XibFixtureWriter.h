// Writes the keyed fixture nibs of the tests: ".xib" files as text, the
// objects in the keyed archive's XML form (one element per field), with the
// owner, first responder and application placeholders a loader expects.
#pragma once

#import <Foundation/Foundation.h>

#include <string>
#include <vector>

namespace xib {
// Works in one pass over the input, so an ampersand it has just produced is not escaped again: a&b
// becomes a&amp;b. Bytes of multi-byte UTF-8 characters fall to the default case and pass
// unchanged.
inline std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}
// Only the value is escaped. Keys, ids and class names go in as given, here and in the helpers
// below, so they must hold no markup characters.
inline std::string str(const std::string &key, const std::string &value) {
    return "<string key=\"" + key + "\">" + escaped(value) + "</string>";
}
inline std::string integer(const std::string &key, long value) {
    return "<int key=\"" + key + "\">" + std::to_string(value) + "</int>";
}
inline std::string boolean(const std::string &key, bool value) {
    return "<bool key=\"" + key + "\">" + (value ? "YES" : "NO") + "</bool>";
}
inline std::string ref(const std::string &key, const std::string &id) {
    return "<reference key=\"" + key + "\" ref=\"" + id + "\"/>";
}
// The body is XML already and goes in unescaped, which is what lets calls nest. An empty key or id
// leaves its attribute out, as for array members, which have no key.
inline std::string object(const std::string &cls, const std::string &id, const std::string &body,
                          const std::string &key = "") {
    std::string head = "<object class=\"" + cls + "\"";
    if (!key.empty())
        head += " key=\"" + key + "\"";
    if (!id.empty())
        head += " id=\"" + id + "\"";
    return head + ">" + body + "</object>";
}
// The cell is nested under the NSCell key without an id, so connections can refer only to the
// button.
inline std::string button(const std::string &id, const std::string &title) {
    return object("NSButton", id,
                  str("NSFrame", "{{10, 10}, {120, 24}}") +
                      object("NSButtonCell", "", str("NSContents", title), "NSCell"));
}
} // namespace xib

// A keyed nib being made; its code files go to the folder named after it.
class XibWriter {
  public:
    XibWriter(const std::string &dir, const std::string &name)
        : path_(dir + "/" + name + ".xib"), codeDir_(dir + "/" + name) {
        NSFileManager *files = [NSFileManager defaultManager];
        NSString *code = [NSString stringWithUTF8String:codeDir_.c_str()];
        // Only the code folder is cleared, so files of an earlier run do not linger; the .xib
        // itself stays until write() replaces it. Creating the folder also creates dir, which
        // write() needs.
        [files removeItemAtPath:code error:NULL];
        [files createDirectoryAtPath:code
            withIntermediateDirectories:YES
                             attributes:nil
                                  error:NULL];
    }

    // A top-level object, given as its XML element with the id it names.
    void add(const std::string &id, const std::string &element) {
        // The id is not read from the element, so it must equal the one written there: write()
        // makes the object's record refer to it. Both members grow in step.
        roots_ += element;
        ids_.push_back(id);
    }
    // Source and destination are ids, either ones passed to add() or the placeholders owner, first
    // and app that write() puts in.
    void outlet(const std::string &source, const std::string &destination,
                const std::string &label) {
        connection(xib::object("IBOutletConnection", "",
                               xib::str("label", label) + xib::ref("source", source) +
                                   xib::ref("destination", destination),
                               "connection"));
    }
    // A connector of the system's own classes, in its keyed form.
    void connector(const std::string &cls, const std::string &source,
                   const std::string &destination, const std::string &label) {
        std::string body = xib::str("NSLabel", label);
        // An empty id means that end is not connected, so the field is left out instead of holding
        // a reference to nothing.
        if (!source.empty())
            body += xib::ref("NSSource", source);
        if (!destination.empty())
            body += xib::ref("NSDestination", destination);
        connection(xib::object(cls, "", body, "connection"));
    }
    // Written at once, independently of write(), into the folder the constructor made.
    void file(const std::string &name, const std::string &text) {
        NSString *path = [NSString stringWithUTF8String:(codeDir_ + "/" + name).c_str()];
        [[NSData dataWithBytes:text.data() length:text.size()] writeToFile:path atomically:NO];
    }
    const std::string &write() {
        // Object ids count from 1 in the order of add(): for two objects the records get 1 and 2,
        // and maxID below becomes 3. The three placeholders get no record.
        std::string records;
        for (size_t i = 0; i < ids_.size(); i++)
            records += xib::object("IBObjectRecord", "",
                                   xib::integer("objectID", static_cast<long>(i + 1)) +
                                       xib::ref("object", ids_[i]) + "<nil key=\"parent\"/>");
        // The added roots follow the placeholders in one array, whose id 1000 is taken like owner,
        // first and app, so added elements need other ids. Nothing here changes the writer, so
        // more can be added and write() called again.
        std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<archive type=\"com.apple.InterfaceBuilder3.Cocoa.XIB\" version=\"7.10\">\n<data>\n" +
            xib::object(
                "NSMutableArray", "1000",
                xib::object("NSCustomObject", "owner", xib::str("NSClassName", "NSObject")) +
                    xib::object("NSCustomObject", "first",
                                xib::str("NSClassName", "FirstResponder")) +
                    xib::object("NSCustomObject", "app", xib::str("NSClassName", "NSApplication")) +
                    roots_,
                "IBDocument.RootObjects") +
            "\n" +
            xib::object("IBObjectContainer", "",
                        xib::object("NSMutableArray", "", connections_, "connectionRecords") +
                            xib::object("IBMutableOrderedSet", "",
                                        xib::object("NSArray", "", records, "orderedObjects"),
                                        "objectRecords") +
                            xib::integer("maxID", static_cast<long>(ids_.size() + 1)),
                        "IBDocument.Objects") +
            "\n</data>\n</archive>\n";
        NSString *path = [NSString stringWithUTF8String:path_.c_str()];
        [[NSData dataWithBytes:text.data() length:text.size()] writeToFile:path atomically:NO];
        return path_;
    }
    const std::string &path() const { return path_; }

  private:
    void connection(const std::string &element) {
        // Outlets and connectors share this counter, which is raised before use: the first
        // connection gets 1, the next 2. It runs apart from the object ids, so both sequences
        // contain 1.
        connections_ += xib::object(
            "IBConnectionRecord", "",
            element + xib::integer("connectionID", static_cast<long>(++connectionCount_)));
    }

    std::string path_, codeDir_, roots_, connections_;
    std::vector<std::string> ids_;
    int connectionCount_ = 0;
};
