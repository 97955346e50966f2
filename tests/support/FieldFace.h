#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colour a text field shows inside its outline: read from a picture of one of its ancestors,
    which hands the field its look, at the field's right end halfway down, past any short text. */
inline juce::Colour fieldFace (juce::Component& ancestor, juce::TextEditor& field)
{
    const auto picture = ancestor.createComponentSnapshot (ancestor.getLocalArea (&field, field.getLocalBounds()), false);
    return picture.getPixelAt (picture.getWidth() - 4, picture.getHeight() / 2);
}
