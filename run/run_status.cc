/*
 * Holds the one failure count that a whole run shares.
 */
#include "run/run_status.h"

RunFailures g_run_failures;
