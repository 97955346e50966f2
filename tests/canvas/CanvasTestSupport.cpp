#include "CanvasTestSupport.h"

#include "support/FakeMidiPorts.h"

MidiPorts& TestWidget::noPorts()
{
    static FakeMidiPorts ports; // no devices: canvas tests never open one
    return ports;
}
