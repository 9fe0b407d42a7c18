// The exchanger computation behind every compute call with changed inputs.
#include "ntu/ntu_cache.h"
#include "ntu/ntu_model.h"

void computeNTUs(NTU_Cache* cache) { cache->computationCount += 1; }
