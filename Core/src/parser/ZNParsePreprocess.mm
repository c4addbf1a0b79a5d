// Running the C preprocessor on declaration files and texts.  The
// preprocessor is started by absolute path with an argument vector; only
// options that change what it reads pass, so that caller text can neither
// make the compiler driver run other programs nor write files.
#include <KelCore/KelCore.h>

#include "ZNPlatformProcess.h"

#include <errno.h>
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

void appendFile(const char *path, ZNDStr *out, bool dropFinalNewline) {
    FILE *f = fopen(path, "r");
    if (!f)
        return;
    std::string text;
    char chunk[1000];
    size_t n;
    while ((n = fread(chunk, 1, 999, f)) > 0)
        text.append(chunk, n);
    fclose(f);
    if (dropFinalNewline && !text.empty() && text.back() == '\n')
        text.pop_back();
    ZNDStr_Append(out, text.data(), (int)text.size());
}

struct TempFile {
    char path[4096] = "";
    bool made = false;
    ~TempFile() {
        if (made)
            unlink(path);
    }
    bool make(ZNDStr *err, const char *name = nullptr) {
        made = ZNPlat_MakeTempFile(path, sizeof path, name) == 0;
        if (!made)
            ZNDStr_VAppend(err, "cannot create a temporary file: ", strerror(errno),
                           (char *)nullptr);
        return made;
    }
};

} // namespace

extern "C" ZN_EXPORT int ZNParse_Preprocess(const char *inputFile, const char *outputFile,
                                            const char *options, ZNDStr *err) {
    if (!inputFile || !outputFile || !*inputFile || !*outputFile) {
        ZNDStr_Append(err, "no file to preprocess", -1);
        return 1;
    }
    TempFile errors;
    if (!errors.make(err))
        return 1;
    const char *preprocessor = ZNPlat_PreprocessorPath();
    std::vector<std::string> words;
    words.push_back(preprocessor);
    for (std::string &option : filterOptions(options))
        words.push_back(option);
    // A file name that starts with '-' would read as an option.
    std::string input =
        inputFile[0] == '-' ? std::string("./") + inputFile : std::string(inputFile);
    words.push_back(input);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int status = 0;
    if (ZNPlat_RunProgram(preprocessor, argv.data(), outputFile, errors.path, &status) != 0) {
        ZNDStr_VAppend(err, "cannot run ", preprocessor, ": ", strerror(errno), (char *)nullptr);
        return 1;
    }
    appendFile(errors.path, err, true);
    return status != 0 ? 1 : 0;
}

extern "C" ZN_EXPORT int ZNParse_PreprocessString(const char *text, ZNDStr *out,
                                                  const char *options, ZNDStr *err) {
    TempFile input, output;
    if (!input.make(err) || !output.make(err))
        return 1;
    FILE *f = fopen(input.path, "w");
    if (!f) {
        ZNDStr_VAppend(err, "cannot write ", input.path, (char *)nullptr);
        return 1;
    }
    if (text)
        fputs(text, f);
    fclose(f);
    if (ZNParse_Preprocess(input.path, output.path, options, err))
        return 1;
    appendFile(output.path, out, false);
    return 0;
}

extern "C" ZN_EXPORT int ZNParse_PreprocessToTemp(const char *inputFile, const char *options,
                                                  const char *tag, ZNDStr *outPath, ZNDStr *err) {
    std::string name = std::string(".") + (tag ? tag : "kel") + "-parse.tmp.";
    TempFile output; // removed unless handed over, an exception's way out too
    if (!output.make(err, name.c_str()))
        return 1;
    if (ZNParse_Preprocess(inputFile, output.path, options, err))
        return 1;
    ZNDStr_Append(outPath, output.path, -1);
    output.made = false;
    return 0;
}
