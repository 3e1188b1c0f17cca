// Every header of the core, for the tests, which reach into every subsystem.
#ifndef VRELKO_TESTS_CORE_ALL_H
#define VRELKO_TESTS_CORE_ALL_H

#include "aggregate.h"
#include "base.h"
#include "boost.h"
#include "cox_exact.h"
#include "cross.h"
#include "factored.h"
#include "family.h"
#include "hat.h"
#include "paths.h"
#include "risk_sets.h"
#include "spline.h"
#include "time_order.h"

#endif
