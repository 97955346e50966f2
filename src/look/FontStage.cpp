#include "look/FontStage.h"

#include <juce_graphics/juce_graphics.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace
{
constexpr const char* kFontPathVariable = "JUCE_FONT_PATH"; // JUCE 7 reads its font folders here
constexpr const char* kStagePrefix = "tonarium-fonts-";     // then the process id, "-", a random tag

/** Removes the stages of processes that ended without removing theirs (killed, crashed). */
void removeStagesOfEndedProcesses (const juce::File& temp)
{
    for (const auto& entry : juce::RangedDirectoryIterator (temp, false, juce::String (kStagePrefix) + "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().fromFirstOccurrenceOf (kStagePrefix, false, false).upToFirstOccurrenceOf ("-", false, false).getIntValue();
        if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
            entry.getFile().deleteRecursively();
    }
}
} // namespace

FontStage::FontStage()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    removeStagesOfEndedProcesses (temp);
    root = temp.getChildFile (kStagePrefix + juce::String ((int) ::getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt()));
}

FontStage::~FontStage()
{
    root.deleteRecursively(); // the links, not what they lead to
}

void FontStage::makeJuceList() const
{
    const char* previous = std::getenv (kFontPathVariable);
    const juce::String saved (previous != nullptr ? juce::String (juce::CharPointer_UTF8 (previous)) : juce::String());
    ::setenv (kFontPathVariable, root.getFullPathName().toRawUTF8(), 1);
    juce::Font::findAllTypefaceNames(); // makes the list, reading nothing, unless it is made
    if (previous != nullptr)
        ::setenv (kFontPathVariable, saved.toRawUTF8(), 1);
    else
        ::unsetenv (kFontPathVariable);
}

juce::File FontStage::nextFolder()
{
    return root.getChildFile (juce::String (folders++));
}

void FontStage::link (const juce::Array<juce::File>& files, const juce::File& folder)
{
    if (! folder.createDirectory())
        return;
    int index = 0;
    for (const auto& file : files)
        file.createSymbolicLink (folder.getChildFile (juce::String (index++) + "-" + file.getFileName()), false);
}

void FontStage::showToJuce (const juce::File& folder)
{
    juce::Typeface::scanFolderForFonts (folder);
}
