// Gives every subsystem library at least one translation unit.
