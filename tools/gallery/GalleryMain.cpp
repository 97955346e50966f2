// Renders every gallery page headless into PNG files, once in the dark and once in the light
// theme, so that each control and widget can be looked at.
//
// Usage: tonarium_gallery <output folder> [--theme dark|light] [page name...]
//        tonarium_gallery --list     (the page names, one a line, in order)
// Exits 1 when a page cannot be written or comes out as a single flat colour. The test run starts
// one process per page and theme, side by side, all writing into the same folder.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "platform/X11Library.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <vector>

namespace
{
bool isFlat (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;
    return true;
}

/** Holds a page and hands it the look of the theme being rendered, as the window does. */
class ThemedPage final : public juce::Component,
                         public LookContext::Provider
{
public:
    ThemedPage (const LookContext& contextToUse, std::unique_ptr<juce::Component> pageToShow)
        : context (contextToUse)
        , page (std::move (pageToShow))
    {
        setOpaque (page->isOpaque()); // the snapshot keeps the page's own image format
        addAndMakeVisible (*page);
    }

    void resized() override { page->setBounds (getLocalBounds()); }

private:
    const LookContext& providedLookContext() const override { return context; }

    const LookContext& context;
    std::unique_ptr<juce::Component> page;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

int renderAll (const juce::File& folder, const juce::StringArray& only, const std::vector<Theme::Mode>& modes)
{
    // Another page's process may create the folder at the same moment.
    if (! folder.createDirectory() && ! folder.isDirectory())
    {
        std::cerr << "gallery: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto& lookAndFeel = HarmoLookAndFeel::instance(); // loads the fonts; JUCE's default from now on
    int failures = 0;
    int written = 0;

    for (const auto mode : modes)
    {
        LookContext look;
        look.setTheme (Theme::make (mode, AccentPaint {}));
        lookAndFeel.applyTheme (look);
        const auto suffix = mode == Theme::Mode::dark ? "-dark.png" : "-light.png";

        for (const auto& page : galleryPages())
        {
            if (! only.isEmpty() && ! only.contains (page.name))
                continue;

            auto component = std::make_unique<ThemedPage> (look, page.create());
            component->setSize (page.width, page.height);
            const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, page.scale);
            const auto file = folder.getChildFile (page.name + suffix);

            if (image.isNull() || isFlat (image))
            {
                std::cerr << "gallery: " << page.name << suffix << " drew nothing\n";
                ++failures;
            }
            else if (! writePng (image, file))
            {
                std::cerr << "gallery: cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }
            else
            {
                std::cout << file.getFullPathName() << "\n";
                ++written;
            }
        }
    }

    if (written == 0 && failures == 0)
    {
        std::cerr << "gallery: no page is named " << only.joinIntoString (", ") << "\n";
        return 1;
    }

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tonarium_gallery <output folder> [--theme dark|light] [page name...] | --list\n";
        return 2;
    }

    juce::StringArray only;
    std::vector<Theme::Mode> modes { Theme::Mode::dark, Theme::Mode::light };
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg != "--theme")
        {
            only.add (arg);
            continue;
        }
        const juce::String theme (i + 1 < argc ? argv[++i] : "");
        if (theme != "dark" && theme != "light")
        {
            std::cerr << "gallery: --theme takes dark or light\n";
            return 2;
        }
        modes = { theme == "dark" ? Theme::Mode::dark : Theme::Mode::light };
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    // Pages of desktop windows need JUCE's forgiving X error handler, installed only inside an
    // application: setting createInstance (never called) makes JUCE treat this process as one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    X11Library::keepLoaded();
    juce::ScopedJuceInitialiser_GUI juce;

    if (juce::String (argv[1]) == "--list")
    {
        // Some pages measure a sample of themselves for their size: listing needs JUCE running.
        for (const auto& page : galleryPages())
            std::cout << page.name << "\n";
        return 0;
    }

    return renderAll (folder, only, modes);
}
