// instruments.h - the tune's instruments, synthesised into 8-bit samples.
#pragma once

#include "gdm/gdm_writer.h"

// Drums and cymbals play at their own rate on note C-4.
constexpr std::uint16_t DRUM_RATE_HZ = 22050;

// Melodic samples hold whole cycles: C-4 is 261.63 Hz, middle C, for each of them.
GdmSample make_kick();
GdmSample make_snare();
GdmSample make_closed_hat();
GdmSample make_open_hat();
GdmSample make_crash();
GdmSample make_bass();        // plucked, bright attack settling into a warm loop
GdmSample make_chip();        // pulse wave with a slow width sweep, for arpeggio chords
GdmSample make_lead();        // three detuned saws
GdmSample make_pad(bool minor);  // a soft root-position triad on the note played
