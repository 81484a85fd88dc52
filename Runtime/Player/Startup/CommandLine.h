#pragma once
// The process's command line and the option queries the whole engine uses.
//
// An option is an argument made of one "-" and the option's name ("-batchmode", "-screen-width 1280").
// Names match with ASCII letters A-Z folded to lower case on both sides and nothing else folded; two leading
// dashes never match. The values of an option are the arguments after it up to the next one that begins
// with "-".
#include <string>
#include <vector>

class CommandLine
{
public:
    // Keeps argc and argv as given (argv[0] included; the strings must outlive the object) and computes the
    // batch-mode, automated and native-test flags once.
    CommandLine(int argc, const char* const* argv);

    int GetArgc() const { return m_Argc; }
    const char* const* GetArgv() const { return m_Argv; }

    // True when an argument after argv[0] equals "-" followed by `name`.
    bool HasOption(const char* name) const;
    // The arguments after the first one that matches `name`, up to (not including) the first one that
    // begins with "-". Empty when the option is absent or directly followed by another option.
    std::vector<std::string> GetOptionValues(const char* name) const;
    // The first of GetOptionValues, or "".
    std::string GetOptionValue(const char* name) const;

    bool IsBatchMode() const { return m_BatchMode; }
    bool IsAutomated() const { return m_Automated; }
    bool IsRunNativeTests() const { return m_RunNativeTests; }
    void SetBatchMode(bool batchMode) { m_BatchMode = batchMode; }
    // Neither batch mode nor automated: a user may be watching.
    bool IsInteractive() const { return !m_BatchMode && !m_Automated; }

private:
    // Position of the first argument that matches `name`, or -1.
    int FindOption(const char* name) const;

    int m_Argc = 0;
    const char* const* m_Argv = nullptr;
    bool m_BatchMode = false;
    bool m_Automated = false;
    bool m_RunNativeTests = false;
};

// True when `argument` is "-" followed by `name`, letters A-Z compared without case.
bool ArgumentMatchesOption(const char* argument, const char* name);

// The process's command line. SetupCommandLine stores it once at start-up (a later call replaces it; tests
// use that). Before it is stored GetCommandLine gives an empty command line.
void SetupCommandLine(int argc, const char* const* argv);
CommandLine& GetCommandLine();

// Shorthands on the process's command line.
bool HasOption(const char* name);
std::vector<std::string> GetOptionValues(const char* name);
std::string GetOptionValue(const char* name);
bool IsBatchMode();
bool IsAutomated();
bool IsRunNativeTests();
void SetBatchMode(bool batchMode);
bool IsInteractive();
