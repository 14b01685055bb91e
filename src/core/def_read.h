// core/def_read: module interface (filled in as the module lands).
#pragma once

