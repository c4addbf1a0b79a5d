// The process environment as people see it (the information panel's detail,
// the problem report that gets mailed): values that look secret are hidden.
#include "KelAppKitPrivate.h"

#include <cctype>
#include <cstring>
#include <string>

extern char **environ;

namespace {
std::string upper(const char *text, size_t length) {
    std::string s(text, length);
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// Names that usually hold passwords, keys, tokens or session data.
bool nameLooksSecret(const std::string &name) {
    static const char *const words[] = {"PASS", "AUTH",  "CREDENTIAL", "COOKIE", "PRIVATE",
                                        "KEY",  "TOKEN", "SECRET",     "BEARER"};
    for (const char *word : words)
        if (name.find(word) != std::string::npos)
            return true;
    // MYSQL_PWD and its kind; PWD and OLDPWD are folders.
    size_t n = name.size();
    return n > 4 && name.compare(n - 4, 4, "_PWD") == 0;
}

// A "scheme://user:password@host" anywhere in the value.
bool valueHoldsUrlPassword(const char *value) {
    for (const char *p = strstr(value, "://"); p; p = strstr(p + 3, "://")) {
        const char *authority = p + 3;
        size_t length = strcspn(authority, "/?# \t\n,;");
        const char *at = static_cast<const char *>(memrchr(authority, '@', length));
        if (at && memchr(authority, ':', (size_t)(at - authority)))
            return true;
    }
    return false;
}
} // namespace

bool KelAppKit_LooksSecret(const char *name, size_t length, const char *value) {
    return nameLooksSecret(upper(name, length)) || (value && valueHoldsUrlPassword(value));
}

NSString *KelAppKit_ShownEnvironment(void) {
    NSMutableString *text = [NSMutableString string];
    for (char **entry = environ; entry && *entry; entry++) {
        const char *equals = strchr(*entry, '=');
        size_t length = equals ? (size_t)(equals - *entry) : strlen(*entry);
        NSString *name = [[[NSString alloc] initWithBytes:*entry
                                                   length:length
                                                 encoding:NSUTF8StringEncoding] autorelease];
        NSString *value = equals ? [NSString stringWithUTF8String:equals + 1] : @"";
        if (KelAppKit_LooksSecret(*entry, length, equals ? equals + 1 : nullptr))
            value = @"(hidden)";
        [text appendFormat:@"%@=%@\n", name ? name : @"?", value ? value : @"?"];
    }
    return text;
}
