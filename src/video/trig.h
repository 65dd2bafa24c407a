// trig.h - single-precision cosines and sines of whole degrees 0..360.
#pragma once

extern float cos_table[361];  // zero until build_trig_tables has run
extern float sin_table[361];

void build_trig_tables();  // pi taken as 3.14159, so cos_table[90] is not quite 0
