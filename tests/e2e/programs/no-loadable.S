// An object file whose only contents lie in a section that is not loaded.
    .section .note.zulsim, "", %note
    .ascii "nothing to run"
