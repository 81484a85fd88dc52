/*
 * Holds the process's command line in one global CommandLine object and answers option queries
 * against it. FindOption scans the arguments after argv[0] with ArgumentMatchesOption. HasOption,
 * GetOptionValues and GetOptionValue all build on the position it returns. The constructor
 * evaluates the three mode flags once. The free functions forward to the global object, which
 * starts empty and is replaced by SetupCommandLine.
 */
#include "Player/Startup/CommandLine.h"

namespace
{
char FoldAsciiUpper(char c)
{
    // Only A-Z change, to a-z. All other bytes, non-ASCII ones included, compare exactly.
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c;
}

// Until SetupCommandLine runs, every query sees no arguments and all flags are false.
CommandLine gCommandLine(0, nullptr);
} // namespace

bool ArgumentMatchesOption(const char* argument, const char* name)
{
    if (argument == nullptr || name == nullptr || argument[0] != '-')
        return false;
    const char* a = argument + 1;
    const char* b = name;
    while (*a != '\0' && *b != '\0')
    {
        if (FoldAsciiUpper(*a) != FoldAsciiUpper(*b))
            return false;
        ++a;
        ++b;
    }
    // Both strings must end together. "-batch" does not match "batchmode", and "--batchmode" fails
    // when its second dash meets "b".
    return *a == '\0' && *b == '\0';
}

// A null argv or an argc of zero or less gives an empty command line, so FindOption never reads
// argv.
CommandLine::CommandLine(int argc, const char* const* argv)
    : m_Argc(argv != nullptr && argc > 0 ? argc : 0), m_Argv(argv)
{
    m_BatchMode = HasOption("batchmode");
    m_Automated = HasOption("automated");
    m_RunNativeTests = HasOption("runNativeTests");
}

int CommandLine::FindOption(const char* name) const
{
    // argv[0] is the program, never an option.
    for (int i = 1; i < m_Argc; ++i)
    {
        if (ArgumentMatchesOption(m_Argv[i], name))
            return i;
    }
    return -1;
}

bool CommandLine::HasOption(const char* name) const
{
    return FindOption(name) >= 0;
}

std::vector<std::string> CommandLine::GetOptionValues(const char* name) const
{
    std::vector<std::string> values;
    int position = FindOption(name);
    if (position < 0)
        return values;
    for (int i = position + 1; i < m_Argc; ++i)
    {
        const char* argument = m_Argv[i];
        // A value that begins with "-", such as a negative number, ends the list instead of being
        // taken as a value.
        if (argument == nullptr || argument[0] == '-')
            break;
        values.emplace_back(argument);
    }
    return values;
}

std::string CommandLine::GetOptionValue(const char* name) const
{
    int position = FindOption(name);
    if (position < 0 || position + 1 >= m_Argc)
        return std::string();
    const char* argument = m_Argv[position + 1];
    if (argument == nullptr || argument[0] == '-')
        return std::string();
    return std::string(argument);
}

void SetupCommandLine(int argc, const char* const* argv)
{
    // The flags are recomputed from the new arguments, so an earlier SetBatchMode is lost.
    gCommandLine = CommandLine(argc, argv);
}

CommandLine& GetCommandLine()
{
    return gCommandLine;
}

bool HasOption(const char* name)
{
    return gCommandLine.HasOption(name);
}

std::vector<std::string> GetOptionValues(const char* name)
{
    return gCommandLine.GetOptionValues(name);
}

std::string GetOptionValue(const char* name)
{
    return gCommandLine.GetOptionValue(name);
}

bool IsBatchMode()
{
    return gCommandLine.IsBatchMode();
}

bool IsAutomated()
{
    return gCommandLine.IsAutomated();
}

bool IsRunNativeTests()
{
    return gCommandLine.IsRunNativeTests();
}

void SetBatchMode(bool batchMode)
{
    gCommandLine.SetBatchMode(batchMode);
}

bool IsInteractive()
{
    return gCommandLine.IsInteractive();
}
