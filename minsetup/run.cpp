// ff_setup: the structure for one molecule and the run of the six stages in order. A
// failing stage fails the set-up: the partial structure is set down (its blocks released,
// each once) and no structure is returned.
#include <cstring>

#include "minsetup/setup.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

ForceFieldData* ff_setup(int16_t mol)
{
    ff_stages_reset();
    MolHeader* header = PC_MOL_FIND_HDR(mol);
    if (!header) {
        ff_message("invalid molecule %d (setup)\n", mol);
        return nullptr;
    }
    Far<ForceFieldData> f = host_new<ForceFieldData>(1);
    ForceFieldData* s = far_ptr(f);
    if (!s)
        return nullptr;
    std::memset(reinterpret_cast<char*>(s) + sizeof s->menu_handle, 0,
                sizeof *s - sizeof s->menu_handle);
    s->mol_id = mol;
    s->term_energy = host_new_zeroed<float>(kTermClasses);

    Far<FfNeighbours> table{};
    const FfNeighbours* nb = nullptr;
    bool ok = mol != 0 && !s->term_energy.null() && ff_setup_atoms(header, s) &&
              ff_setup_bonds(header, s, &table) &&
              (nb = far_array(table, uint32_t(s->n_atoms))) != nullptr &&
              ff_setup_angles(s, nb) && ff_setup_torsions(s) && ff_setup_oop(s, nb) &&
              ff_setup_vdw(s);
    host_delete(table);
    if (!ok) {
        ff_setdown(s);
        return nullptr;
    }
    FfDefaults d = ff_last_defaults();
    int total = d.bonds + d.angles + d.torsions + d.oops + d.vdw;
    if (total > 0)
        ff_message("TERMS LEFT AT DEFAULTS: %d (BOND %d ANGLE %d TORSION %d OOP %d VDW %d)\n",
                   total, d.bonds, d.angles, d.torsions, d.oops, d.vdw);
    return s;
}
