// satellite/sat_tran: module interface (filled in as the module lands).
#pragma once

