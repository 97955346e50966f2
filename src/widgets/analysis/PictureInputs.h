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
        next.clear();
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
        const bool differs = ! recorded || next != last;
        // Copied, not swapped: both keep the capacity they grew to, so a tick allocates nothing.
        last.assign (next.begin(), next.end());
        recorded = true;
        return differs;
    }

private:
    void append (const void* bytes, size_t count)
    {
        const auto at = next.size();
        next.resize (at + count);
        if (count > 0)
            std::memcpy (next.data() + at, bytes, count);
    }

    std::vector<unsigned char> last, next;
    bool recorded = false;
};
