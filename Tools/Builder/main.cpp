// plorn-build: turns a game project into a game folder the player runs.
#include "BuildCommandLine.h"
#include "Player/EngineClasses.h"
#include "GameFolder.h"
#include "ProjectBuild.h"
#include <sys/stat.h>
#include <cstdio>

namespace
{
// Prints the formatted error and gives the process exit status 1.
int Fail(const BuildError& error)
{
    fprintf(stderr, "plorn-build: error: %s\n", error.Format().c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    // Drops argv[0], the program's own path.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    BuildCommandLine command;
    std::string reason;
    if (!ParseBuildCommandLine(arguments, command, reason))
    {
        fprintf(stderr, "plorn-build: error: %s\n%s", reason.c_str(), kBuildUsage);
        return 1;
    }
    // Refused before any project data is read.
    if (command.archive)
        return Fail({"--archive", "", "packing the data files into data.plorn3d is not supported yet; build without it"});
    if (!command.name.empty() && !IsUsableGameName(command.name))
        return Fail({"--name", "", "\"" + command.name + "\" cannot name a file (empty, \".\", \"..\" or with \"/\")"});

    // Checked before anything is built or written.
    if (OutputWouldReplaceProject(command.outDir, command.projectDir))
        return Fail({command.outDir, "", "the output folder would replace the project folder " + command.projectDir +
                                             "; choose an OUT_DIR outside it"});

    std::string player = PlayerBesideThisExecutable();
    struct stat info;
    // The player must be a regular file at the path beside this executable.
    if (stat(player.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Fail({player, "", "the player executable is missing; build the plorn-player target"});

    RegisterAllEngineClasses();
    BuiltProject project;
    BuildError error;
    if (!BuildProjectData(command.projectDir, command.typeTrees, project, error))
    {
        // Project-relative error files are prefixed with the project folder, so "scenes/main.json"
        // is printed as PROJECT_DIR/scenes/main.json; paths starting with "/" are kept.
        if (!error.file.empty() && error.file.front() != '/')
            error.file = command.projectDir + "/" + error.file;
        return Fail(error);
    }
    // --name wins; otherwise the name comes from the product name and is checked again, since that
    // result may be unusable.
    std::string name = command.name.empty() ? DefaultGameName(project.productName) : command.name;
    if (!IsUsableGameName(name))
        return Fail({command.projectDir + "/project.json", "/productName",
                     "the product name gives no usable game name; use --name"});
    if (!WriteGameFolder(command.outDir, name, project.files, player, error))
        return Fail(error);
    printf("plorn-build: wrote %s/%s.x86_64 and %s_Data (%zu data files)\n", command.outDir.c_str(), name.c_str(),
           name.c_str(), project.files.size());
    return 0;
}
