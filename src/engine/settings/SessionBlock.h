#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The session block: every setting of the current session, saved by the standalone shell (or a
    plug-in host) as one block and handed back at the next start.

    The block is JUCE's XML-in-binary form: the magic 0x21324356, the byte length of the text,
    the element "TonariumState" as one line of UTF-8 XML, a zero byte. Outside the standalone
    shell the hosted instrument's "ExternalInstrument" element is its only child.

    This reads and writes the block only; the processor builds the element from its settings and
    applies what read returns. [[ message_thread ]]
*/
namespace SessionBlock
{
constexpr const char* kRootTag = "TonariumState";
constexpr const char* kPluginTag = "ExternalInstrument";
constexpr int kSchemaVersion = 1;

/** Replaces the contents of block with the state element in the block form. */
void write (const juce::XmlElement& state, juce::MemoryBlock& block);

/** The element a block holds, or nothing when the block is cut short or damaged. Whether it is a
    state is isState's to say. */
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

/** True for a state element (root TonariumState, any case). One from a newer schema is a state
    too, and logged: what is understood is read. */
bool isState (const juce::XmlElement& state);

/** A saved folder or file path: empty text gives no file, silently; text beginning with "/" or "~"
    (the home folder) is an absolute path; anything else (a path written on another platform)
    gives no file and is logged. */
juce::File fileFromState (const juce::String& text);
} // namespace SessionBlock
