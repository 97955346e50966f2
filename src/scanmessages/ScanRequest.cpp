/*
 * Packs a scan request into bytes and unpacks it again; both directions must handle the fields in
 * the same order, since nothing in the message names them.
 */
#include "scanmessages/ScanRequest.h"

juce::MemoryBlock ScanRequest::toMessage (Budget budget) const
{
    juce::MemoryOutputStream out;
    out.writeString (formatName);
    out.writeString (fileOrIdentifier);

    if (budget == Budget::include)
        out.writeInt (budgetMs); // little-endian, as both programs run on the same machine

    return out.getMemoryBlock();
}

ScanRequest ScanRequest::fromMessage (const juce::MemoryBlock& message)
{
    juce::MemoryInputStream in (message, false);
    ScanRequest request;
    request.formatName = in.readString();
    request.fileOrIdentifier = in.readString();

    // Fewer than four bytes cannot hold the integer, so budgetMs then keeps its default of 0.
    if (in.getNumBytesRemaining() >= 4)
        request.budgetMs = in.readInt();

    return request;
}
