#include "look/HarmoFonts.h"

#include "base/TonariumLog.h"
#include "look/FallbackTypeface.h"
#include "look/FontMetrics.h"
#include "look/FontStage.h"
#include "look/TextFaces.h"

#include <HarmoBinaryData.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace HarmoFonts
{
namespace
{
    enum Slot
    {
        sansRegular = 0,
        sansMedium,
        sansSemiBold,
        sansBold,
        monoRegular,
        monoMedium,
        monoSemiBold,
        bravura,
        petaluma,
        numSlots
    };

    struct Resource
    {
        const char* data;
        int size;
        bool bold;     // style of the system face that draws missing characters
        bool fallback; // text faces draw missing characters from a system face; music faces do not
    };

    const std::array<Resource, numSlots>& resources()
    {
        static const std::array<Resource, numSlots> table { {
            { HarmoBinaryData::IBMPlexSansRegular_ttf, HarmoBinaryData::IBMPlexSansRegular_ttfSize, false, true },
            { HarmoBinaryData::IBMPlexSansMedium_ttf, HarmoBinaryData::IBMPlexSansMedium_ttfSize, false, true },
            { HarmoBinaryData::IBMPlexSansSemiBold_ttf, HarmoBinaryData::IBMPlexSansSemiBold_ttfSize, true, true },
            { HarmoBinaryData::IBMPlexSansBold_ttf, HarmoBinaryData::IBMPlexSansBold_ttfSize, true, true },
            { HarmoBinaryData::IBMPlexMonoRegular_ttf, HarmoBinaryData::IBMPlexMonoRegular_ttfSize, false, true },
            { HarmoBinaryData::IBMPlexMonoMedium_ttf, HarmoBinaryData::IBMPlexMonoMedium_ttfSize, false, true },
            { HarmoBinaryData::IBMPlexMonoSemiBold_ttf, HarmoBinaryData::IBMPlexMonoSemiBold_ttfSize, true, true },
            { HarmoBinaryData::Bravura_otf, HarmoBinaryData::Bravura_otfSize, false, false },
            { HarmoBinaryData::Petaluma_otf, HarmoBinaryData::Petaluma_otfSize, false, false },
        } };
        return table;
    }

    const char* const kMissingFamily = "Avenir Next"; // asked for by name when a face is missing

    /** The loaded faces. Released with JUCE's other shutdown objects, so that no typeface outlives
        the framework (and its leak checks); a request after that starts over unloaded. */
    struct Registry final : private juce::DeletedAtShutdown
    {
        ~Registry() override
        {
            // A reading still going stops at its next file.
            installedCancel->store (true);
            if (installedReader.joinable())
                installedReader.join();
            instance() = nullptr;
        }

        static Registry*& instance()
        {
            static Registry* registry = nullptr;
            return registry;
        }

        static Registry& get()
        {
            auto*& r = instance();
            if (r == nullptr)
                r = new Registry(); // owned by DeletedAtShutdown
            return *r;
        }

        std::array<juce::Typeface::Ptr, numSlots> slots;
        std::array<float, numSlots> heightPerEm {}; // 0 when unknown
        TextFaces::Families textFamilies;           // the embedded and installed ones
        bool loaded = false;
        FontStage stage;
        std::thread installedReader; // reads the installed fonts after start-up (startLoading)
        std::shared_ptr<std::atomic<bool>> installedCancel = std::make_shared<std::atomic<bool>> (false);
        bool installedRead = false;
    };

    /** The load startLoading began on its own thread, until loadEmbeddedTypefaces has waited
        for it. Only the message thread touches it. */
    std::future<void>& pendingLoad()
    {
        static std::future<void> pending;
        return pending;
    }

    std::atomic<bool> loadRunning { false }; // set from startLoading until the wait is over

    juce::Typeface::Ptr slot (int index)
    {
        // The registry belongs to the loading thread while it runs.
        jassert (! loadRunning.load());
        return Registry::get().slots[(size_t) index];
    }

    juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float size)
    {
        if (typeface != nullptr)
            return juce::Font (typeface).withHeight (size);

        return juce::Font (kMissingFamily, size, juce::Font::plain);
    }

    /** The face for a weight among [regular .. heaviest], falling back to lighter faces. */
    juce::Typeface::Ptr byWeight (int regular, int heaviest, int weight)
    {
        int wanted = regular;
        if (weight >= 700)
            wanted = regular + 3;
        else if (weight >= 600)
            wanted = regular + 2;
        else if (weight >= 500)
            wanted = regular + 1;

        for (int s = juce::jmin (wanted, heaviest); s > regular; --s)
            if (auto face = slot (s))
                return face;

        return slot (regular);
    }

    juce::Font embeddedSans (float size, int weight)
    {
        return fontFrom (byWeight (sansRegular, sansBold, weight), size);
    }

    juce::Font embeddedMono (float size, int weight)
    {
        return fontFrom (byWeight (monoRegular, monoSemiBold, weight), size);
    }
} // namespace

namespace
{
    void loadHere()
    {
        auto& registry = Registry::get();
        if (registry.loaded)
            return;

        registry.loaded = true;

        for (size_t i = 0; i < numSlots; ++i)
        {
            const auto& r = resources()[i];
            auto face = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);

            // FreeType gives an empty name to data it cannot read.
            if (face == nullptr || face->getName().isEmpty())
            {
                registry.slots[i] = nullptr;
                continue;
            }

            // The system face that draws what it lacks comes with the installed fonts (adopt).
            if (r.fallback)
                face = new FallbackTypeface (face, r.data, (size_t) r.size, nullptr);

            registry.slots[i] = face;
            registry.heightPerEm[i] = FontMetrics::heightPerEm (r.data, (size_t) r.size);
            TextFaces::addFaces (r.data, (size_t) r.size, registry.textFamilies);
        }
    }

    /** Installed font files read, and the drawable ones linked in a folder of the stage. */
    struct InstalledFonts
    {
        TextFaces::Reading reading;
        juce::File folder;
        double readMs = 0.0;
    };

    /** [[ any_thread ]]: nothing here touches the registry or JUCE's font list. */
    InstalledFonts readInstalled (const juce::StringArray& folders, const juce::File& stageFolder, const std::atomic<bool>& cancel)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        InstalledFonts found;
        found.folder = stageFolder;
        TextFaces::readFiles (TextFaces::fontFiles (folders, cancel), found.reading, cancel);
        FontStage::link (found.reading.drawable, stageFolder);
        found.readMs = juce::Time::getMillisecondCounterHiRes() - started;
        return found;
    }

    // Files left out are named in the log up to this many a reading.
    constexpr int kLoggedLeftOut = 10;

    /** Lays out a component and everything in it again, each parent before its children, which
        it may place anew. */
    void layOutAgain (juce::Component& component)
    {
        juce::Component::SafePointer<juce::Component> alive (&component);
        component.resized();
        if (alive == nullptr)
            return;
        juce::Array<juce::Component::SafePointer<juce::Component>> children;
        for (auto* child : component.getChildren())
            children.add (child);
        for (auto& child : children)
            if (child != nullptr)
                layOutAgain (*child);
    }

    /** Takes what a reading found into the registry and JUCE's list, and has every window lay out
        and paint again with it. [[ message_thread ]], after the embedded faces are loaded. */
    void adopt (const InstalledFonts& found)
    {
        auto& registry = Registry::get();
        for (const auto& [family, faces] : found.reading.families)
        {
            auto& known = registry.textFamilies[family];
            known.text += faces.text;
            known.symbol += faces.symbol;
        }

        const auto started = juce::Time::getMillisecondCounterHiRes();
        FontStage::showToJuce (found.folder);
        juce::Typeface::clearTypefaceCache(); // fonts asked for by name before now found nothing
        const auto listedMs = juce::Time::getMillisecondCounterHiRes() - started;

        for (size_t i = 0; i < numSlots; ++i)
            if (auto* face = dynamic_cast<FallbackTypeface*> (registry.slots[i].get()))
                face->setFallback (FallbackTypeface::systemFallback (resources()[i].bold));
        registry.installedRead = true;

        const auto& leftOut = found.reading.leftOut;
        TonariumLog::write ("fonts: read " + juce::String (found.reading.facesRead) + " faces of installed fonts in "
                            + juce::String (juce::roundToInt (found.readMs)) + " ms; " + juce::String (found.reading.drawable.size())
                            + " files draw, " + juce::String (leftOut.size()) + " left out; JUCE listed them in "
                            + juce::String (juce::roundToInt (listedMs)) + " ms");
        for (int i = 0; i < juce::jmin (leftOut.size(), kLoggedLeftOut); ++i)
            TonariumLog::write ("fonts: left out " + leftOut[i]);

        // What was measured with the stand-in face (the top bar's widths, labels fitted to their
        // text) is measured again: a look change alone repaints, and most measuring happens as a
        // component is laid out. Every window is told before any is laid out again.
        auto& desktop = juce::Desktop::getInstance();
        juce::Array<juce::Component::SafePointer<juce::Component>> windows;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.add (desktop.getComponent (i));
        for (auto& window : windows)
            if (window != nullptr)
                window->sendLookAndFeelChange();
        for (auto& window : windows)
            if (window != nullptr)
                layOutAgain (*window);
    }

    /** The installed fonts' reader thread: reads them, then has the message thread take them in,
        unless the registry that started it has gone. */
    void readInBackground (juce::StringArray folders, juce::File stageFolder, std::shared_ptr<std::atomic<bool>> cancel, const Registry* startedBy)
    {
        auto found = std::make_shared<InstalledFonts> (readInstalled (folders, stageFolder, *cancel));
        if (cancel->load())
            return;
        juce::MessageManager::callAsync ([found, cancel, startedBy]
                                         {
            if (cancel->load() || Registry::instance() != startedBy)
                return;
            loadEmbeddedTypefaces(); // the registry is the loader's until it is waited for
            adopt (*found); });
    }
} // namespace

void startLoading()
{
    if (pendingLoad().valid() || (Registry::instance() != nullptr && Registry::instance()->loaded))
        return;

    auto& registry = Registry::get();
    registry.stage.makeJuceList();
    loadRunning = true;
    pendingLoad() = std::async (std::launch::async, loadHere);

    // The installed fonts are read on a thread of their own that the first frame does not wait
    // for: a large or slow font folder delays nothing. Until they arrive, a family chosen from
    // them draws in the embedded sans (see HarmoLookAndFeel) and the embedded faces draw what
    // they lack as boxes.
    registry.installedReader = std::thread (readInBackground, TextFaces::installedFolders(), registry.stage.nextFolder(), registry.installedCancel, &registry);
}

void loadEmbeddedTypefaces()
{
    if (auto& pending = pendingLoad(); pending.valid())
    {
        pending.get();
        loadRunning = false;
        return;
    }

    auto& registry = Registry::get();
    if (registry.loaded)
        return;
    registry.stage.makeJuceList();
    loadHere();
    const std::atomic<bool> never { false };
    adopt (readInstalled (TextFaces::installedFolders(), registry.stage.nextFolder(), never));
}

bool installedFontsRead()
{
    return Registry::instance() != nullptr && Registry::instance()->installedRead;
}

// A chosen family replaces both embedded faces; without one, the embedded face asked for.
juce::Font sans (const juce::String& chosen, float size, int weight)
{
    return chosen.isNotEmpty() ? familyFont (chosen, size, weight) : embeddedSans (size, weight);
}

juce::Font mono (const juce::String& chosen, float size, int weight)
{
    return chosen.isNotEmpty() ? familyFont (chosen, size, weight) : embeddedMono (size, weight);
}

bool isTextFamily (const juce::String& family)
{
    // A family no scanned file names is one JUCE replaces with its default face, which sets text.
    if (family.isEmpty())
        return true;
    jassert (! loadRunning.load()); // the loader fills the families
    const auto& families = Registry::get().textFamilies;
    const auto known = families.find (family);
    return known == families.end() || known->second.setsText();
}

void addFontFolder (const juce::File& folder)
{
    const std::atomic<bool> never { false };
    adopt (readInstalled ({ folder.getFullPathName() }, Registry::get().stage.nextFolder(), never));
}

juce::Font familyFont (const juce::String& family, float size, int weight)
{
    // A family that sets no letters (a stored layout may name one) reads as the embedded sans.
    if (family.isEmpty() || family == sansFamilyName() || family == "IBM Plex Sans" || ! isTextFamily (family))
        return embeddedSans (size, weight);

    if (family == monoFamilyName() || family == "IBM Plex Mono")
        return embeddedMono (size, weight);

    return juce::Font (family, size, weight >= 600 ? juce::Font::bold : juce::Font::plain);
}

juce::Font music (float size, const juce::String& family)
{
    const int index = family == "Petaluma" ? petaluma : bravura;
    const auto face = slot (index);

    if (face == nullptr)
        return juce::Font (kMissingFamily, size, juce::Font::plain);

    // A point size is an em. JUCE 7's own point height goes by the ascent instead, which in the
    // SMuFL faces' tall metrics would shrink the glyphs (Bravura to less than half); SMuFL glyphs
    // need the em exact, a staff space being a quarter of it.
    const auto perEm = Registry::get().heightPerEm[(size_t) index];
    return perEm > 0.0f ? juce::Font (face).withHeight (size * perEm) : juce::Font (face).withPointHeight (size);
}

juce::String sansFamilyName()
{
    const auto face = slot (sansRegular);
    return face != nullptr ? face->getName() : juce::String (kMissingFamily);
}

juce::String monoFamilyName()
{
    const auto face = slot (monoRegular);
    return face != nullptr ? face->getName() : juce::String ("IBM Plex Mono");
}

juce::StringArray availableFamilies()
{
    juce::StringArray result { sansFamilyName(), monoFamilyName() };

    // JUCE 7 lists installed families only; the embedded ones are added here.
    juce::StringArray others = juce::Font::findAllTypefaceNames();
    for (const auto& face : Registry::get().slots)
        if (face != nullptr)
            others.add (face->getName());

    others.removeDuplicates (false);
    others.sort (false);

    for (const auto& name : others)
        if (! result.contains (name) && isTextFamily (name))
            result.add (name);

    return result;
}

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    const auto& style = font.getTypefaceStyle();

    for (const auto& face : Registry::get().slots)
        if (face != nullptr && face->getName() == name && face->getStyle() == style)
            return face;

    return nullptr;
}
} // namespace HarmoFonts
