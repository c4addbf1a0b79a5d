// Running the C preprocessor on declaration files and texts.  The
// preprocessor is started by absolute path with an argument vector; only
// options that change what it reads pass, so that caller text can neither
// make the compiler driver run other programs nor write files.  It reads
// its text from a pipe and writes into pipes: no temporary file is made
// whose name another user could take or swap.
#include <KelCore/KelCore.h>

#include "ZNPlatformProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Options with an argument, attached ("-Idir") or as the next word.
const char *const kWithArgument[] = {"-I", "-D", "-U", "-include", "-isystem", "-iquote", "-x"};

bool startsWith(const std::string &word, const char *prefix) {
    return word.compare(0, strlen(prefix), prefix) == 0;
}

std::vector<std::string> filterOptions(const char *options) {
    std::vector<std::string> kept;
    int argc = 0;
    char **argv = nullptr;
    if (!options || ZNDStr_SplitList(options, &argc, &argv) != 0)
        return kept;
    std::string dropped;
    for (int i = 0; i < argc; i++) {
        std::string word = argv[i];
        bool ok = word == "-nostdinc" || startsWith(word, "-std=");
        if (!ok)
            for (const char *option : kWithArgument) {
                if (word == option) {
                    ok = i + 1 < argc;
                    if (ok) {
                        kept.push_back(word);
                        word = argv[++i];
                    }
                    break;
                }
                if (startsWith(word, option)) {
                    ok = true;
                    break;
                }
            }
        if (ok)
            kept.push_back(word);
        else
            dropped += " " + word;
    }
    free(argv);
    if (!dropped.empty())
        ZNWarning("preprocessor options dropped:%s", dropped.c_str());
    return kept;
}

// Where the preprocessor's output goes: a dynamic string or a file.
struct Collected {
    std::string output;
    int fd = -1;
    std::string errors;
    int writeErrno = 0;
};

int collect(void *context, int stream, const char *bytes, size_t length) {
    Collected *c = static_cast<Collected *>(context);
    if (stream == 2) {
        c->errors.append(bytes, length);
        return 0;
    }
    if (c->fd < 0) {
        c->output.append(bytes, length);
        return 0;
    }
    while (length > 0) {
        ssize_t n = write(c->fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            c->writeErrno = n < 0 ? errno : EIO;
            return 1;
        }
        bytes += n;
        length -= (size_t)n;
    }
    return 0;
}

// A bound of the options, in bytes; 0 (no bound) for 0 or less.
size_t megabytes(int option) { return option > 0 ? (size_t)option << 20 : 0; }

// Runs the preprocessor on `inputFile`, or on `text` given on its input
// when inputFile is null.  No file is made: what it writes comes back
// through pipes, read up to the bounds of the options.
int runPreprocessor(const char *inputFile, const char *text, const char *options,
                    Collected *collected, ZNDStr *err) {
    const char *preprocessor = ZNPlat_PreprocessorPath();
    std::vector<std::string> words;
    words.push_back(preprocessor);
    for (std::string &option : filterOptions(options))
        words.push_back(option);
    // A file name that starts with '-' would read as an option.
    if (!inputFile)
        words.push_back("-");
    else if (inputFile[0] == '-')
        words.push_back(std::string("./") + inputFile);
    else
        words.push_back(inputFile);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    ZNPlatRun run = {};
    if (!inputFile) {
        run.input = text ? text : "";
        run.inputLength = strlen(run.input);
    }
    run.sink = collect;
    run.context = collected;
    run.maxOutput = megabytes(ZNOpt_PreprocessMaxOutput);
    run.maxMemory = megabytes(ZNOpt_PreprocessMaxMemory);
    run.timeoutSeconds = ZNOpt_PreprocessTimeout;
    int outcome = ZNPLAT_RUN_DONE, status = 0;
    if (ZNPlat_RunProgram(preprocessor, argv.data(), &run, &outcome, &status) != 0) {
        ZNDStr_VAppend(err, "cannot run ", preprocessor, ": ", strerror(errno), (char *)nullptr);
        return 1;
    }
    char message[200];
    switch (outcome) {
    case ZNPLAT_RUN_TOO_MUCH_OUTPUT:
        snprintf(message, sizeof message,
                 "preprocessor output too large: more than %d MB (ZNPreprocessMaxOutput)",
                 ZNOpt_PreprocessMaxOutput);
        break;
    case ZNPLAT_RUN_TOO_MUCH_MEMORY:
        snprintf(message, sizeof message,
                 "preprocessor memory too large: more than %d MB (ZNPreprocessMaxMemory)",
                 ZNOpt_PreprocessMaxMemory);
        break;
    case ZNPLAT_RUN_TIMED_OUT:
        snprintf(message, sizeof message, "preprocessor timed out after %d s (ZNPreprocessTimeout)",
                 ZNOpt_PreprocessTimeout);
        break;
    case ZNPLAT_RUN_SINK_STOPPED:
        snprintf(message, sizeof message, "cannot write the preprocessor's output: %s",
                 strerror(collected->writeErrno));
        break;
    default: message[0] = 0;
    }
    if (message[0]) {
        ZNDStr_Append(err, message, -1);
        return 1;
    }
    std::string &errors = collected->errors;
    if (!errors.empty() && errors.back() == '\n')
        errors.pop_back();
    ZNDStr_Append(err, errors.data(), (int)errors.size());
    return status != 0 ? 1 : 0;
}

// The output for a dynamic string, whose length is an int.
int appendOutput(const std::string &output, ZNDStr *out, ZNDStr *err) {
    if (output.size() >= (size_t)INT_MAX) {
        ZNDStr_Append(err, "preprocessor output too large", -1);
        return 1;
    }
    ZNDStr_Append(out, output.data(), (int)output.size());
    return 0;
}

} // namespace

extern "C" ZN_EXPORT int ZNParse_Preprocess(const char *inputFile, const char *outputFile,
                                            const char *options, ZNDStr *err) {
    if (!inputFile || !outputFile || !*inputFile || !*outputFile) {
        ZNDStr_Append(err, "no file to preprocess", -1);
        return 1;
    }
    Collected collected;
    collected.fd = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (collected.fd < 0) {
        ZNDStr_VAppend(err, "cannot write ", outputFile, ": ", strerror(errno), (char *)nullptr);
        return 1;
    }
    int rc = runPreprocessor(inputFile, nullptr, options, &collected, err);
    if (close(collected.fd) != 0 && rc == 0) {
        ZNDStr_VAppend(err, "cannot write ", outputFile, ": ", strerror(errno), (char *)nullptr);
        rc = 1;
    }
    return rc;
}

extern "C" ZN_EXPORT int ZNParse_PreprocessString(const char *text, ZNDStr *out,
                                                  const char *options, ZNDStr *err) {
    Collected collected;
    if (runPreprocessor(nullptr, text, options, &collected, err))
        return 1;
    return appendOutput(collected.output, out, err);
}

extern "C" ZN_EXPORT int ZNParse_PreprocessFile(const char *inputFile, ZNDStr *out,
                                                const char *options, ZNDStr *err) {
    if (!inputFile || !*inputFile) {
        ZNDStr_Append(err, "no file to preprocess", -1);
        return 1;
    }
    Collected collected;
    if (runPreprocessor(inputFile, nullptr, options, &collected, err))
        return 1;
    return appendOutput(collected.output, out, err);
}
