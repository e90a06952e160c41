// Contract of the translated code: everything a generated unit may use.
// The interpreter uses the same definitions (mem_read, op_adc, rd_idx,
// sys_sync ...), so a translated instruction and an interpreted one compute
// the same result and make the same bus accesses.
#pragma once
#include "core/common.h"
#include "core/cpu.h"
#include "core/cpu_ops.h"
#include "core/mapper.h"
#include "core/mem.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
