#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

/** What an analyser's last repaint was drawn from, kept as raw bytes, so that a tick whose picture
    would come out the same (silence, a curve that has settled) repaints nothing.

    Each tick records everything its picture is drawn from, in the same order, then asks whether
    that differs from the last tick's record. Settings that change the picture repaint on their
    own and need not be recorded. Keeps its storage from tick to tick. [[ message_thread ]]
*/
class PictureInputs
{
public:
    /** Starts this tick's record. */
    PictureInputs& begin()
    {
        length = 0;
        differs = ! recorded;
        return *this;
    }

    template <typename Value>
    PictureInputs& add (const std::vector<Value>& values)
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        add (values.size());
        append (values.data(), values.size() * sizeof (Value));
        return *this;
    }

    template <typename Value>
    requires std::is_arithmetic_v<Value>
        PictureInputs& add (Value value)
    {
        append (&value, sizeof (Value));
        return *this;
    }

    /** True when this tick's record differs from the last tick's, or no tick came before; the
        record becomes the last one either way. */
    bool changed()
    {
        differs = differs || length != record.size();
        record.resize (length);
        recorded = true;
        return differs;
    }

private:
    // The record is written over the last one in place: compared while they agree, copied from
    // the first difference on. Its storage only grows, so a tick allocates nothing once the
    // longest record has been made.
    void append (const void* bytes, size_t count)
    {
        if (length + count > record.size())
        {
            record.resize (length + count);
            differs = true;
        }
        auto* at = record.data() + length;
        if (count > 0 && (differs || std::memcmp (at, bytes, count) != 0))
        {
            differs = true;
            std::memcpy (at, bytes, count);
        }
        length += count;
    }

    std::vector<unsigned char> record;
    size_t length = 0;
    bool differs = true, recorded = false;
};
