// Source files beside a saved document: which names may name one, and
// writing one without ever following a symbolic link.
#import "KelPalettePrivate.h"
#import "ZNNibCodePersistence.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

NSString *failure(const char *what, const std::string &name, int error) {
    return [NSString stringWithFormat:@"%s %s: %s", what, name.c_str(), strerror(error)];
}

bool writeAll(int fd, const char *bytes, size_t length) {
    while (length) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= (size_t)n;
    }
    return true;
}

} // namespace

bool KelPalette_IsSourceFileName(NSString *name) {
    // A leading '.' is refused as well: the application's reader refuses it too.
    return KelPalette_IsPlainName(name) && [name characterAtIndex:0] != '.';
}

bool KelPalette_WriteFileInDirectory(NSString *directory, NSString *name, NSString *text,
                                     NSString **reason) {
    return KelPalette_WriteDataInDirectory(directory, name,
                                           [text dataUsingEncoding:NSUTF8StringEncoding], reason);
}

bool KelPalette_WriteDataInDirectory(NSString *directory, NSString *name, NSData *data,
                                     NSString **reason) {
    std::string dir = [directory fileSystemRepresentation];
    std::string file = [name UTF8String];
    Descriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.fd < 0) {
        *reason = failure("cannot open the folder", dir, errno);
        return false;
    }
    struct stat st;
    bool existed = fstatat(dirFd.fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        *reason = failure("not a plain file:", file, S_ISLNK(st.st_mode) ? ELOOP : EISDIR);
        return false;
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary = "." + file + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
        fd = openat(dirFd.fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = failure("cannot create a file in", dir, errno);
        return false;
    }
    if (existed)
        fchmod(fd, st.st_mode & 07777);
    bool written = writeAll(fd, (const char *)[data bytes], [data length]) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && renameat(dirFd.fd, temporary.c_str(), dirFd.fd, file.c_str()) == 0)
        return true;
    if (written)
        error = errno;
    unlinkat(dirFd.fd, temporary.c_str(), 0);
    *reason = failure("cannot write", dir + "/" + file, error);
    return false;
}
