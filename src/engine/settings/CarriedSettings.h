#pragma once

#include <memory>
#include <type_traits>

/** Settings of the layers above the engine: the session and prefs.xml keep them beside the
    engine's own, but the engine reads none of them. Their owner defines the record and registers
    its rows (SettingsTable::carry); the engine only holds one record per Settings and hands it
    back by type. Copying copies the record, so a copy of the settings stays a snapshot.
    [[ message_thread ]] */
class CarriedSettings
{
public:
    /** The owner's record: a value type with a copy. */
    struct Record
    {
        virtual ~Record() = default;
        virtual std::unique_ptr<Record> clone() const = 0;
    };

    CarriedSettings() = default;
    CarriedSettings (const CarriedSettings& other)
        : record (other.record != nullptr ? other.record->clone() : nullptr)
    {
    }
    CarriedSettings& operator= (const CarriedSettings& other)
    {
        if (this != &other)
            record = other.record != nullptr ? other.record->clone() : nullptr;

        return *this;
    }
    CarriedSettings (CarriedSettings&&) noexcept = default;
    CarriedSettings& operator= (CarriedSettings&&) noexcept = default;

    /** The record, made with its defaults on first use. One owner uses one record type. */
    template <typename T>
    T& as()
    {
        static_assert (std::is_base_of_v<Record, T>);

        if (record == nullptr)
            record = std::make_unique<T>();

        return static_cast<T&> (*record);
    }

    /** The record, or a record of defaults while none was made. */
    template <typename T>
    const T& as() const
    {
        static_assert (std::is_base_of_v<Record, T>);
        static const T defaults;

        return record != nullptr ? static_cast<const T&> (*record) : defaults;
    }

private:
    std::unique_ptr<Record> record;
};
