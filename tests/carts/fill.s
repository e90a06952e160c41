; Trap-fill fixture: banks 11 and 23 hold the branch-to-itself fill that
; decodes as BNE/BEQ at every even address and INC abs,X at the odd slots.
.include "game.inc"
    ines_header

; Fill pattern from $A002: D0 FE F0 FE ...
.macro trap_fill count
    .repeat count
        .byte $D0, $FE, $F0, $FE
    .endrepeat
.endmacro

.segment "BANK11"
.org $A001
    .byte $0B
    trap_fill 2047
    .byte $D0, $FE                  ; $BFFE: the last branch of the window

.segment "BANK23"
.org $A001
    .byte $17
    trap_fill 1024                  ; $A002-$B001
fill_end:
    jmp fill_end                    ; $B002: JMP to itself
    .res $B00E - *, $EA
slot_b00e:  jmp save_mark           ; $B00E
slot_b011:  jmp save_finish         ; $B011
slot_b014:  jmp save_mark           ; $B014
slot_b017:  jmp save_load           ; $B017
slot_b01a:  jmp save_load           ; $B01A
slot_b01d:  jmp save_tail           ; $B01D: the tail of $B011's update
save_mark:
    lda #$F0
    sta RAM_PROTECT
    lda #$5A
    sta $7200,y
    sta $7201,y
    rts
save_finish:
    lda #$F0
    sta RAM_PROTECT
    lda $0191
    jmp save_tail2
save_tail:
    lda #$F0
save_tail2:
    sta $7210,y
    lda #$30
    sta RAM_PROTECT
    lda #0
    sta $0190
    rts
save_load:
    lda #$B0
    sta RAM_PROTECT
    lda $7200,y
    sta $0B
    lda #$30
    sta RAM_PROTECT
    rts

.segment "CODE"
.org $E001
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #$67                        ; register 7: the $A000 bank
    sta BANK_SELECT
    lda #11
    sta BANK_DATA
wait:
    cmp $A000                       ; verified switch
    bne wait
    ldx #0
    jmp $B01D
nmi:
    rti
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
