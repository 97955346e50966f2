#include "platform/JackServer.h"

#include <jack/jack.h>

namespace
{
void quietJack (const char*) {}
} // namespace

bool JackServer::answers()
{
    // A server that is gone makes every failed open print a line; retries every few seconds
    // would fill the terminal.
    jack_set_error_function (quietJack);
    jack_set_info_function (quietJack);

    jack_status_t status {};
    auto* client = jack_client_open ("TonariumProbe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;

    jack_client_close (client);
    return true;
}
