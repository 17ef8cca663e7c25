; INT21.COM: runs a table of interrupt 21h calls read from D:\CASES.DAT and writes one result
; line per call to standard output. tests/e2e/dosbox_test.cpp writes the table and reads the
; lines; the record layout and the line format are set out there. Assemble: nasm -f bin.
        cpu     8086
        org     100h

RECORD  equ     128

start:  cld
        mov     ah, 1Ah                 ; the transfer area of 4Eh is the result buffer
        mov     dx, buffer
        int     21h
        mov     ax, 3D00h
        mov     dx, script
        int     21h
        jc      quit
        mov     [scriptHandle], ax

next:   mov     di, buffer              ; a clean buffer for every call
        mov     cx, RECORD / 2
        xor     ax, ax
        rep     stosw
        mov     ah, 3Fh
        mov     bx, [scriptHandle]
        mov     cx, RECORD
        mov     dx, rec
        int     21h
        jc      quit
        cmp     ax, RECORD
        jne     quit
        cmp     byte [rec + 1], 0       ; AH 0 ends the table
        je      quit

        mov     al, [rec + 10]          ; what DX, SI and DI point at
        mov     bx, [rec + 6]
        call    pick
        mov     [valueDx], bx
        mov     al, [rec + 11]
        xor     bx, bx
        call    pick
        mov     [valueSi], bx
        mov     al, [rec + 12]
        xor     bx, bx
        call    pick
        mov     [valueDi], bx
        mov     bx, [rec + 2]
        test    byte [rec + 8], 1       ; BX: a handle kept by an earlier call
        jz      .call
        call    slotAddress
        mov     bx, [bx]
.call:  mov     ax, [rec]
        mov     cx, [rec + 4]
        mov     dx, [valueDx]
        mov     si, [valueSi]
        mov     di, [valueDi]
        push    ds
        pop     es
        int     21h
        pushf
        pop     word [resultFlags]
        mov     [resultAx], ax
        mov     [resultCx], cx
        mov     [resultDx], dx
        test    byte [resultFlags], 1
        jnz     .report
        test    byte [rec + 8], 2       ; keep the handle the call gave
        jz      .report
        call    slotAddress
        mov     [bx], ax
.report:
        call    report
        jmp     next

quit:   mov     ax, 4C00h
        int     21h

; BX = the address of the handle slot named in the record.
slotAddress:
        mov     bl, [rec + 9]
        and     bx, 3
        shl     bx, 1
        add     bx, handles
        ret

; AL: 0 keeps BX, 1 the first name, 2 the second name, 3 the buffer.
pick:   cmp     al, 1
        jne     .2
        mov     bx, rec + 16
.2:     cmp     al, 2
        jne     .3
        mov     bx, rec + 80
.3:     cmp     al, 3
        jne     .done
        mov     bx, buffer
.done:  ret

; One line: the carry (0 or 1), then AX when the call failed, else what its kind returns.
report: mov     di, line
        mov     al, [resultFlags]
        and     al, 1
        add     al, '0'
        call    putChar
        mov     bl, [rec + 13]
        test    byte [resultFlags], 1
        jz      .k1
        cmp     bl, 9                   ; a full name: only the carry
        je      .end
        call    putAx
        jmp     .end
.k1:    cmp     bl, 1
        jne     .k2
        mov     si, handleText          ; handle numbers differ between systems
        call    putText
        jmp     .end
.k2:    cmp     bl, 2
        jne     .k3
        call    putAx
        jmp     .end
.k3:    cmp     bl, 3
        jne     .k4
        mov     al, ' '
        call    putChar
        mov     ax, [resultDx]
        call    putHex4
        mov     ax, [resultAx]
        call    putHex4
        jmp     .end
.k4:    cmp     bl, 4
        jne     .k5
        call    putCx
        jmp     .end
.k5:    cmp     bl, 5
        jne     .k6
        call    putCx
        mov     si, dxText
        call    putText
        mov     ax, [resultDx]
        call    putHex4
        jmp     .end
.k6:    cmp     bl, 6
        jne     .k7
        call    putAx
        jmp     .text
.k7:    cmp     bl, 7
        je      .text
        cmp     bl, 9
        jne     .k8
.text:  mov     si, buffer
        call    putQuoted
        jmp     .end
.k8:    cmp     bl, 10
        jne     .k9
        call    putProgramPath
        jmp     .end
.k9:    cmp     bl, 8
        jne     .end
        mov     si, attrText            ; the entry found: attribute, size, name
        call    putText
        mov     al, [buffer + 21]
        call    putHex2
        mov     si, sizeText
        call    putText
        mov     ax, [buffer + 28]
        call    putHex4
        mov     ax, [buffer + 26]
        call    putHex4
        mov     si, buffer + 30
        call    putQuoted
.end:   mov     al, 13
        call    putChar
        mov     al, 10
        call    putChar
        mov     ah, 40h
        mov     bx, 1
        mov     cx, di
        sub     cx, line
        mov     dx, line
        int     21h
        ret

putAx:  mov     al, ' '
        call    putChar
        mov     ax, [resultAx]
        jmp     putHex4

; " [path]": the program's path behind the environment strings, after their empty string and
; a word count.
putProgramPath:
        mov     al, ' '
        call    putChar
        mov     al, '['
        call    putChar
        mov     es, [2Ch]
        xor     si, si
.skip:  cmp     word [es:si], 0
        je      .found
        inc     si
        jmp     .skip
.found: add     si, 4
.copy:  mov     al, [es:si]
        inc     si
        or      al, al
        jz      .done
        call    putChar
        jmp     .copy
.done:  push    ds
        pop     es
        mov     al, ']'
        jmp     putChar

putCx:  mov     si, cxText
        call    putText
        mov     ax, [resultCx]
        jmp     putHex4

putChar:
        mov     [di], al
        inc     di
        ret

; The zero-terminated text at SI.
putText:
        lodsb
        or      al, al
        jz      .done
        call    putChar
        jmp     putText
.done:  ret

; " [text]" for the zero-terminated text at SI.
putQuoted:
        mov     al, ' '
        call    putChar
        mov     al, '['
        call    putChar
        call    putText
        mov     al, ']'
        jmp     putChar

putHex4:
        push    ax
        mov     al, ah
        call    putHex2
        pop     ax
putHex2:
        push    ax
        mov     cl, 4
        shr     al, cl
        call    putDigit
        pop     ax
putDigit:
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     putChar
        add     al, 'A' - '9' - 1
        jmp     putChar

script          db      'D:\CASES.DAT', 0
handleText      db      ' handle', 0
cxText          db      ' CX=', 0
dxText          db      ' DX=', 0
attrText        db      ' A=', 0
sizeText        db      ' S=', 0

section .bss
scriptHandle    resw    1
handles         resw    4
valueDx         resw    1
valueSi         resw    1
valueDi         resw    1
resultFlags     resw    1
resultAx        resw    1
resultCx        resw    1
resultDx        resw    1
rec             resb    RECORD
buffer          resb    RECORD
line            resb    320
