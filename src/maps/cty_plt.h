// maps/cty_plt: module interface (filled in as the module lands).
#pragma once

