#pragma once

#include "support/TestPaths.h"

#include <juce_graphics/juce_graphics.h>

/** Keeps a picture a test made as a PNG under "test-output" in the build folder, for a person to
    look at; false when it could not be written. */
inline bool keepTestPicture (const juce::Image& picture, const juce::String& relativePath)
{
    const auto out = TestPaths::buildFolder().getChildFile ("test-output").getChildFile (relativePath);
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream (out);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream);
}
