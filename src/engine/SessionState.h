#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class AudioPluginAudioProcessor;

/** The session state: every setting of the current session, saved by the standalone shell (or a
    plug-in host) as one block and handed back at the next start.

    The block is JUCE's XML-in-binary form: the magic 0x21324356, the byte length of the text,
    the element "TonariumState" as one line of UTF-8 XML, a zero byte. Outside the standalone
    shell the hosted instrument's "ExternalInstrument" element is its only child.

    The writer depends on nothing but the settings, so that two blocks written without a change
    in between are equal byte for byte (the main window compares them to decide whether the shell
    must save). The reader never fails loudly: a block it cannot use changes nothing, a missing
    attribute takes its default or keeps the current value, and values out of range are clamped.
    [[ message_thread ]]
*/
namespace SessionState
{
constexpr const char* kRootTag = "TonariumState";
constexpr const char* kPluginTag = "ExternalInstrument";
constexpr int kSchemaVersion = 1;

/** The state element built from the processor's settings, in the writer's attribute order. */
std::unique_ptr<juce::XmlElement> createXml (const AudioPluginAudioProcessor& processor);

/** Replaces the contents of block with the state block. */
void write (const AudioPluginAudioProcessor& processor, juce::MemoryBlock& block);

/** Applies a state block; a block that holds no usable state changes nothing. */
void read (AudioPluginAudioProcessor& processor, const void* data, int sizeInBytes);

/** Applies a parsed state element (root TonariumState, any case; another root changes nothing).
    Reloads and then saves the application preferences on the way, so that prefs.xml wins for the
    settings both hold and values found only in a session move into it. */
void apply (AudioPluginAudioProcessor& processor, const juce::XmlElement& state);

/** A saved folder or file path: empty text gives no file, silently; text beginning with "/" or "~"
    (the home folder) is an absolute path; anything else (a path written on another platform)
    gives no file and is logged. */
juce::File fileFromState (const juce::String& text);
} // namespace SessionState
