#pragma once

#include <juce_core/juce_core.h>

/** The one folder JUCE's own font list reads: links to the installed font files we have read.

    JUCE 7 scans its font folders itself, on first use: recursively, following every link (a link
    back to a parent folder never ends) and opening every file with a font's extension (opening a
    pipe blocks until something writes to it). Its list is therefore made while this folder is
    still empty, and each reading of the installed fonts then adds a subfolder of links to the
    files it found drawable, for JUCE to read. Removed, links only, when the object goes.
    [[ message_thread ]] unless said otherwise.
*/
class FontStage
{
public:
    FontStage();
    ~FontStage();

    /** Makes JUCE's font list from the empty stage when JUCE has none yet: call it before anything
        asks JUCE for a font. (It names the stage in JUCE_FONT_PATH for that moment.) */
    void makeJuceList() const;

    /** A new subfolder for links, not made yet. */
    juce::File nextFolder();

    /** Makes the folder and a link in it to each file (names kept unique). [[ any_thread ]] */
    static void link (const juce::Array<juce::File>& files, const juce::File& folder);

    /** JUCE's list reads the linked files in the folder. */
    static void showToJuce (const juce::File& folder);

private:
    juce::File root;
    int folders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontStage)
};
