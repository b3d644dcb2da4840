// What is measured of a state: its energies, momentum and centre, over the present taons in
// taon order, in 80-bit arithmetic. Every taon has unit mass (the law gives accelerations).
//
//   kinetic energy    K = 1/2 sum_i |u_i|^2
//   potential energy  V = 1/2 sum over ordered pairs i != j of A[j] exp(-B[j] / r_ij), added
//                     a pair (i < j) at a time, both of its terms together
//                     (the law's pull of j on i is minus the gradient of A[j] exp(-B[j] / r);
//                     a pair at one point adds the limit as r -> 0: 0 for B[j] > 0, A[j] for
//                     B[j] = 0, infinity for B[j] < 0)
//   total energy      E = K + V; the step conserves it, up to its own error, only where the
//                     pairs have equal A and equal B (for unequal pairs no energy is conserved)
//   momentum          P = sum_i u_i
//   centre of mass    C = the mean position (0 with no taon present)
#pragma once

#include <string>

#include "core/Global.h"

struct Observables {
  Extended kinetic = 0, potential = 0, total = 0;
  Extended momentum[3] = {0, 0, 0};
  Extended center[3] = {0, 0, 0};
};

// The state's observables; the floating-point flags are left as they were.
Observables Measure(const SimState& s);

// A taon's speed |u_i| and the distance between two taons (slots 1..20).
Extended Speed(const SimState& s, int i);
Extended Distance(const SimState& s, int i, int j);

// (E - E0) / |E0|: the relative change of the total energy from a first value (NaN when E0 = 0).
Extended RelativeChange(Extended total, Extended first);

// The names of the observables' columns, in the order of the CSV and the archive:
// step,time,kinetic_energy,potential_energy,total_energy,momentum_x,momentum_y,momentum_z,
// center_x,center_y,center_z
extern const char* const ObservablesHeader;
// One line of that CSV: 17 significant digits, '.' as the separator whatever the locale.
void AppendObservablesRow(const SimState& s, long long step, std::string& out);
