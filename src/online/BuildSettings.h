#pragma once

#include <juce_core/juce_core.h>

/** Addresses and keys of the hosted services, fixed when the application is built (CMake cache
    variables TONARIUM_SUPABASE_URL, TONARIUM_SUPABASE_KEY, TONARIUM_POSTHOG_HOST,
    TONARIUM_POSTHOG_KEY, TONARIUM_LESSON_WEB_HOST). They are empty unless the builder sets them, and then every online
    feature says it is not configured and sends nothing. Never log the keys or URLs carrying them.

    Tests point a service at a local server through the override setters. [[ message_thread ]]
*/
namespace BuildSettings
{
juce::String supabaseUrl();
juce::String supabaseKey();
juce::String posthogHost();
juce::String posthogKey();
/** The web host whose page "/lesson" joins a lesson from a link, without scheme or path. */
juce::String lessonWebHost();

/** Test seam: replaces a value for the rest of the process (an empty text restores the build's). */
void overrideSupabase (const juce::String& url, const juce::String& key);
void overridePosthog (const juce::String& host, const juce::String& key);
void overrideLessonWebHost (const juce::String& host);
} // namespace BuildSettings
