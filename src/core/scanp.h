// core/scanp: module interface (filled in as the module lands).
#pragma once

