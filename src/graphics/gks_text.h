// graphics/gks_text: module interface (filled in as the module lands).
#pragma once

