// Partition: instructions joined by fall-through, branch, JMP absolute and
// JSR-to-return-point edges form one routine. Seeds are visited in order;
// code that leads into an existing routine joins it, unless that would take
// it past the cap. A routine that reaches the cap ends there, and the rest
// of its walk continues as a new routine.
#include "native/tr.h"

void tr_partition(void)
{
    const size_t cap = (size_t)tr_cfg.cap;
    for (tr_unit *u : tr.units) {
        std::vector<std::vector<u16>> members;
        auto fresh = [&members]() {
            members.emplace_back();
            return (int)members.size() - 1;
        };
        for (u16 seed : u->order) {
            int so = seed - u->base;
            if (!u->insn[so] || u->group[so] >= 0)
                continue;
            int cur = fresh();
            std::vector<u16> stack{seed};
            while (!stack.empty()) {
                u16 a = stack.back();
                stack.pop_back();
                int off = a - u->base;
                int g = u->group[off];
                if (g == cur)
                    continue;
                if (g >= 0) {
                    if (members[g].size() + members[cur].size() <= cap) {
                        for (u16 m : members[cur]) {
                            u->group[m - u->base] = g;
                            members[g].push_back(m);
                        }
                        members[cur].clear();
                        cur = g;
                    }
                    continue;
                }
                if (members[cur].size() >= cap)
                    cur = fresh();
                u->group[off] = cur;
                members[cur].push_back(a);
                tr_flow f;
                tr_flow_of(u, a, &f);
                // The fall-through is pushed last, so a straight run is
                // walked in address order.
                for (int i = f.n - 1; i >= 0; i--) {
                    if (f.kind[i] == TR_CALL || !tr_in_window(u, f.to[i]))
                        continue;
                    if (u->insn[f.to[i] - u->base])
                        stack.push_back(f.to[i]);
                }
            }
        }
        // Record the groups as routines (numbered by tr_name).
        u->routines.clear();
        std::vector<int> map(members.size(), -1);
        for (size_t g = 0; g < members.size(); g++) {
            if (members[g].empty())
                continue;
            map[g] = (int)u->routines.size();
            tr_routine r;
            r.entries = members[g];
            r.lowest = 0;
            r.number = 0;
            u->routines.push_back(r);
        }
        for (int &g : u->group)
            if (g >= 0)
                g = map[g];
    }
}
