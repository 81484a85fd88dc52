/*
 * Turns the argument list into a BuildCommandLine in one pass. "--out" and "--name" each take the
 * next argument as their value and may appear only once, "--archive" and "--no-typetrees" are
 * flags, other dash arguments are rejected, and the one remaining argument is the project
 * directory. Required parts are checked only after the pass.
 */
#include "BuildCommandLine.h"

bool ParseBuildCommandLine(const std::vector<std::string>& arguments, BuildCommandLine& command, std::string& reason)
{
    bool haveProject = false;
    bool haveOut = false;
    bool haveName = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == "--out" || argument == "--name")
        {
            // One reference serves both options, so the duplicate check and the seen flag are
            // shared.
            bool& seen = argument == "--out" ? haveOut : haveName;
            if (seen)
            {
                reason = argument + " is given twice";
                return false;
            }
            if (i + 1 >= arguments.size())
            {
                reason = argument + " needs a value";
                return false;
            }
            (argument == "--out" ? command.outDir : command.name) = arguments[++i];
            seen = true;
        }
        else if (argument == "--archive")
            command.archive = true;
        else if (argument == "--no-typetrees")
            command.typeTrees = false;
        else if (argument.size() > 1 && argument[0] == '-')
        {
            // A lone "-" has size 1, so it is not rejected here and becomes the PROJECT_DIR.
            reason = "unknown option " + argument;
            return false;
        }
        else if (haveProject)
        {
            reason = "only one PROJECT_DIR may be given";
            return false;
        }
        else
        {
            command.projectDir = argument;
            haveProject = true;
        }
    }
    // An empty value counts as missing; for example, --out "" fails. Only the first missing part
    // is reported.
    if (!haveProject || command.projectDir.empty())
        reason = "PROJECT_DIR is missing";
    else if (!haveOut || command.outDir.empty())
        reason = "--out OUT_DIR is missing";
    else if (haveName && command.name.empty())
        reason = "--name needs a non-empty value";
    // The result is read from reason, so reason must be empty on entry.
    return reason.empty();
}
