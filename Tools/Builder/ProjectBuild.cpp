/*
 * Runs a whole build in memory: it reads project.json, builds the global managers, then builds
 * each scene in listed order. All steps share one ObjectLocations, one TagTable and the same
 * writer settings. Files go into built.files in that same order. The first failure returns at once
 * and leaves the earlier files in built.
 */
#include "ProjectBuild.h"
#include "GlobalManagersBuild.h"
#include "ObjectLocations.h"
#include "ProjectFile.h"
#include "SceneBuild.h"
#include "Scene/TagTable.h"

bool BuildProjectData(const std::string& projectDir, bool typeTrees, BuiltProject& built, BuildError& error)
{
    ProjectFile project;
    if (!ReadProjectFile(projectDir, project, error))
        return false;
    built.productName = project.productName;

    SerializedFileWriterSettings settings;
    settings.typeTrees = typeTrees;
    ObjectLocations locations;
    TagTable tags;
    GlobalManagersOutput managers;
    // Run first because it fills tags and locations, which every scene build below receives.
    if (!BuildGlobalManagers(project, projectDir, settings, locations, tags, managers, error))
        return false;
    built.files.push_back({kGlobalManagersFileName, std::move(managers.managersFile)});
    built.files.push_back({kGlobalManagersAssetsFileName, std::move(managers.assetsFile)});

    for (size_t i = 0; i < project.scenes.size(); ++i)
    {
        SceneOutput scene;
        // The scene's index in the list is passed with it, and each scene adds a level file and
        // then an assets file.
        if (!BuildScene(projectDir, project.scenes[i], int32_t(i), tags, settings, locations, scene, error))
            return false;
        built.files.push_back({scene.levelFileName, std::move(scene.levelFile)});
        built.files.push_back({scene.assetsFileName, std::move(scene.assetsFile)});
    }
    return true;
}
