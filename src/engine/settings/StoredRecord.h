#pragma once

#include "engine/settings/StoredRevision.h"

/** A stored record as a holder sees it: read freely, changed through edit(), which bumps the
    revision. The record and the revision outlive the view. */
template <typename Record>
class StoredRecord
{
public:
    StoredRecord (Record& storedRecord, StoredRevision& storedRevision) noexcept
        : record (storedRecord)
        , revision (storedRevision)
    {
    }

    const Record& get() const noexcept { return record; }

    /** The record to change; counts as a change whether or not the caller writes. */
    Record& edit() noexcept
    {
        revision.bump();
        return record;
    }

private:
    Record& record;
    StoredRevision& revision;
};
